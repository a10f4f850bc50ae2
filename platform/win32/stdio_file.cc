// Buffered file I/O on Win32 paths and the operations that put a file in
// place: MoveFileExA replaces in one step where the system has it; the
// Windows 95 kind has not, and swaps through an "OLD" name.
#include "platform/stdio_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <string>

#include "platform/disk.h"
#include "platform/fault_injection.h"
#include "platform/replace_swap.h"
#include "platform/win32/drive_redirect.h"

namespace {

bool IsWindows95Kind() { return GetWin32Type(nullptr, 0) == 3; }

struct OpenMode {
  DWORD access = 0;
  DWORD creation = 0;
  int crt_flags = _O_BINARY;
  bool writes = false;
};

// The CreateFileA arguments for an fopen mode; false for a mode fopen would
// refuse.
bool ParseMode(const char* mode, OpenMode* m) {
  bool plus = false, exclusive = false;
  for (const char* p = mode + 1; *p; ++p) {
    if (*p == '+') plus = true;
    if (*p == 'x') exclusive = true;
  }
  switch (mode[0]) {
    case 'r':
      m->access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
      m->creation = OPEN_EXISTING;
      m->crt_flags |= plus ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      m->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      m->creation = exclusive ? CREATE_NEW : CREATE_ALWAYS;
      m->crt_flags |= plus ? _O_RDWR : _O_WRONLY;
      break;
    case 'a':
      m->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      m->creation = exclusive ? CREATE_NEW : OPEN_ALWAYS;
      m->crt_flags |= (plus ? _O_RDWR : _O_WRONLY) | _O_APPEND;
      break;
    default: return false;
  }
  m->writes = mode[0] != 'r' || plus;
  return true;
}

// The mode for the C runtime's stream: always binary, so files hold the same
// bytes as on every other platform, and without 'x' (the file exists now).
std::string StreamMode(const char* mode) {
  std::string s;
  for (const char* p = mode; *p; ++p)
    if (*p != 'x' && *p != 'b' && *p != 't') s += *p;
  return s + 'b';
}

}  // namespace

// Only a file on a disk opens: a device or pipe under a file's name (CON,
// NUL, a named pipe) is refused before anything reads from or writes to it.
std::FILE* PlatformFopen(const char* path, const char* mode) {
  OpenMode m;
  if (!path || !*path || !mode || !ParseMode(mode, &m)) return nullptr;
  if (m.writes && FaultShouldFail(FAULT_OPEN)) return nullptr;
  // Others may read the file while it is open, not write it.
  std::string room;
  HANDLE h = CreateFileA(W32Path(path, &room), m.access, FILE_SHARE_READ, nullptr, m.creation,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), m.crt_flags);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, StreamMode(mode).c_str());
  if (!f) _close(fd);
  return f;
}

std::size_t PlatformFwrite(const void* data, std::size_t size, std::size_t count, std::FILE* f) {
  if (FaultShouldFail(FAULT_WRITE) || !FaultTakeRoom(static_cast<unsigned long long>(size) * count)) return 0;
  return std::fwrite(data, size, count, f);
}

int PlatformFsync(std::FILE* f) {
  if (!PlatformFflush(f)) return 0;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) ? 1 : 0;
}

// MoveFileA never replaces an existing file.
int PlatformRename(const char* from, const char* to) {
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  if (!from || !to || !*from || !*to) return 0;
  std::string f, t;
  return MoveFileA(W32Path(from, &f), W32Path(to, &t)) ? 1 : 0;
}

// A replace puts a file in the place of a file: a directory on either side
// is refused, as a rename refuses it on POSIX.
static bool FileToFile(const char* from, const char* to) {
  std::string f, t;
  const DWORD from_attributes = GetFileAttributesA(W32Path(from, &f));
  const DWORD to_attributes = GetFileAttributesA(W32Path(to, &t));
  if (from_attributes == INVALID_FILE_ATTRIBUTES || (from_attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  return to_attributes == INVALID_FILE_ATTRIBUTES || !(to_attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int PlatformReplace(const char* from, const char* to) {
  if (!from || !to || !*from || !*to || !FileToFile(from, to)) return 0;
  if (FaultShouldFail(FAULT_NO_ATOMIC_REPLACE) || IsWindows95Kind()) return ReplaceBySwap(from, to);
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  std::string f, t;
  return MoveFileExA(W32Path(from, &f), W32Path(to, &t), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 1
             : 0;
}

// Across volumes the system copies and then deletes the original; on the
// Windows 95 kind an existing target is swapped out as by PlatformReplace.
int PlatformMove(const char* from, const char* to) {
  if (!from || !to || !*from || !*to || !FileToFile(from, to)) return 0;
  if (IsWindows95Kind()) {
    std::string t;
    if (GetFileAttributesA(W32Path(to, &t)) != INVALID_FILE_ATTRIBUTES) return ReplaceBySwap(from, to);
    return PlatformRename(from, to);
  }
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  std::string f, t;
  return MoveFileExA(W32Path(from, &f), W32Path(to, &t),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)
             ? 1
             : 0;
}

// A file's own flush makes its directory entry durable there.
void PlatformSyncDirectoryOf(const char*) {}

int PlatformRemove(const char* path) {
  if (!path || !*path) return 0;
  std::string room;
  return DeleteFileA(W32Path(path, &room)) ? 1 : 0;
}

void PlatformDirectoryOf(const char* path, char* out) {
  out[0] = 0;
  if (!path) return;
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') cut = p + 1;
  if (!cut && path[0] && path[1] == ':') cut = path + 2;  // "C:FILE" lies in "C:"
  if (!cut) return;
  std::size_t n = static_cast<std::size_t>(cut - path);
  if (n > 259) n = 259;
  std::memcpy(out, path, n);
  out[n] = 0;
}
