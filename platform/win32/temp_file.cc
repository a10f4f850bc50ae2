// Temporary files created with CREATE_NEW: the name and the file come into
// being together, so no other process can slip a file in under the name.
#include "platform/temp_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/disk.h"
#include "platform/random_bytes.h"
#include "platform/stdio_file.h"
#include "platform/temp_file_host.h"
#include "platform/win32/drive_redirect.h"

namespace {

const std::size_t kPathRoom = 259;
const char kFallbackDir[] = "C:\\";

bool ValidPrefix(const char* prefix) {
  return prefix && std::strlen(prefix) <= 8 && !std::strpbrk(prefix, "/\\:");
}

// Six letters or digits that another process cannot guess; names are
// compared without case here, so the letters are capitals.
std::string UniqueChars() {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  unsigned char random[6];
  if (!PlatformRandomBytes(random, sizeof random)) {
    // No generator: a counter and the process id, which CREATE_NEW still
    // keeps from ever taking a name that exists.
    static unsigned long serial = GetCurrentProcessId() * 2654435761ul ^ GetTickCount();
    serial = serial * 1103515245ul + 12345ul;
    for (int i = 0; i < 6; ++i) random[i] = static_cast<unsigned char>(serial >> (4 * i));
  }
  std::string s;
  for (unsigned char r : random) s += kChars[r % 36];
  return s;
}

// Creates <dir><prefix> and six characters, open with no sharing (flags
// added to the creation's); *made is its path. A name that is already taken
// is passed over for the next one.
HANDLE MakeIn(const std::string& dir, const std::string& prefix, DWORD flags, std::string* made) {
  std::string base = dir;
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') base += '\\';
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = base + prefix + UniqueChars();
    if (name.size() > kPathRoom) return INVALID_HANDLE_VALUE;
    std::string room;
    HANDLE h = CreateFileA(W32Path(name.c_str(), &room), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      *made = name;
      return h;
    }
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// The temporary directory: TMP, else C:\.
std::string TempDirectory() {
  char tmp[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("TMP", tmp, sizeof tmp);
  return n > 0 && n < sizeof tmp ? std::string(tmp, n) : std::string(kFallbackDir);
}

// In TMP, else in C:\; a file that cannot be made in TMP is made in C:\.
HANDLE MakeTemp(const char* prefix, DWORD flags, std::string* made) {
  if (!ValidPrefix(prefix)) return INVALID_HANDLE_VALUE;
  HANDLE h = MakeIn(TempDirectory(), prefix, flags, made);
  if (h == INVALID_HANDLE_VALUE) h = MakeIn(kFallbackDir, prefix, flags, made);
  return h;
}

// Beside `beside`, named after it, so that a leftover of a killed run can
// be told from another database's files in the same directory.
HANDLE MakeBeside(const char* beside, const char* prefix, std::string* made) {
  if (!beside || !ValidPrefix(prefix)) return INVALID_HANDLE_VALUE;
  char dir[260];
  PlatformDirectoryOf(beside, dir);
  const std::string tagged = std::string(beside + std::strlen(dir)) + "." + prefix;
  return MakeIn(dir, tagged, 0, made);
}

}  // namespace

// The Windows 95 kind has no deletion at close: the caller removes an
// anonymous file by its name there.
intptr_t HostMakeTemp(const char* prefix, bool anonymous, std::string* made) {
  const bool by_name = !anonymous || GetWin32Type(nullptr, 0) == WIN32_TYPE_WIN95;
  HANDLE h = MakeTemp(prefix, by_name ? 0 : FILE_FLAG_DELETE_ON_CLOSE, made);
  if (h == INVALID_HANDLE_VALUE) return -1;
  if (!by_name) made->clear();
  return reinterpret_cast<intptr_t>(h);
}

void HostCloseTemp(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

std::FILE* HostTempStreamOf(intptr_t handle) {
  const int fd = _open_osfhandle(handle, _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "w+b");
  if (!f) _close(fd);
  return f;
}

int HostTempFileBeside(const char* beside, const char* prefix, char* out) {
  std::string made;
  HANDLE h = MakeBeside(beside, prefix, &made);
  if (h == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(h);
  std::strcpy(out, made.c_str());
  return 1;
}

std::FILE* HostTempStreamBeside(const char* beside, const char* prefix, char* out) {
  std::string made;
  HANDLE h = MakeBeside(beside, prefix, &made);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  std::FILE* f = HostTempStreamOf(reinterpret_cast<intptr_t>(h));
  if (!f) {
    std::string room;
    DeleteFileA(W32Path(made.c_str(), &room));
    return nullptr;
  }
  std::strcpy(out, made.c_str());
  return f;
}

// Whether others may write the directory is the business of its security
// descriptor, which a user's own TMP keeps to its owner: a directory that is
// there is used.
int TempDirectoryState(char* dir) {
  const std::string chosen = TempDirectory();
  std::strncpy(dir, chosen.c_str(), 259);
  dir[259] = 0;
  std::string room;
  const DWORD attributes = GetFileAttributesA(W32Path(chosen.c_str(), &room));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return TEMP_DIR_MISSING;
  return TEMP_DIR_OK;
}
