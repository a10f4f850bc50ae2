// Temporary files created with CREATE_NEW: the name and the file come into
// being together, so no other process can slip a file in under the name.
#include "platform/temp_file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/stdio_file.h"
#include "platform/win32/drive_redirect.h"

namespace {

const std::size_t kPathRoom = 259;
const char kFallbackDir[] = "C:\\";

bool ValidPrefix(const char* prefix) {
  return prefix && std::strlen(prefix) <= 8 && !std::strpbrk(prefix, "/\\:");
}

// Names differ from call to call and from process to process: a counter
// and the process id, mixed with the time of the first call.
unsigned long NextSerial() {
  static unsigned long serial = (GetCurrentProcessId() * 2654435761ul) ^ GetTickCount();
  serial = serial * 1103515245ul + 12345ul;
  return serial ^ (serial >> 16);
}

// Creates <dir><prefix> and six letters or digits; answers the path in
// *made. A name that is already taken is passed over for the next one.
bool MakeIn(const std::string& dir, const std::string& prefix, std::string* made) {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string base = dir;
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') base += '\\';
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned long v = NextSerial();
    std::string name = base + prefix;
    for (int i = 0; i < 6; ++i, v /= 62) name += kChars[v % 62];
    if (name.size() > kPathRoom) return false;
    std::string room;
    HANDLE h = CreateFileA(W32Path(name.c_str(), &room), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      *made = name;
      return true;
    }
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

}  // namespace

// In TMP, else in C:\; a file that cannot be made in TMP is made in C:\.
int CreateTempFile(const char* prefix, char* out) {
  out[0] = 0;
  if (!ValidPrefix(prefix)) return 0;
  char tmp[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("TMP", tmp, sizeof tmp);
  std::string made;
  if (n > 0 && n < sizeof tmp && MakeIn(tmp, prefix, &made)) {
    std::strcpy(out, made.c_str());
    return 1;
  }
  if (!MakeIn(kFallbackDir, prefix, &made)) return 0;
  std::strcpy(out, made.c_str());
  return 1;
}

int CreateTempFileBeside(const char* beside, const char* prefix, char* out) {
  out[0] = 0;
  if (!beside || !ValidPrefix(prefix)) return 0;
  char dir[260];
  PlatformDirectoryOf(beside, dir);
  // Named after the file it stands beside, so that a leftover of a killed
  // run can be told from another database's files in the same directory.
  const std::string tagged = std::string(beside + std::strlen(dir)) + "." + prefix;
  std::string made;
  if (!MakeIn(dir, tagged, &made)) return 0;
  std::strcpy(out, made.c_str());
  return 1;
}
