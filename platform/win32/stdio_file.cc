// The stream opens and renames on Win32 paths: MoveFileExA replaces in one
// step where the system has it (the Windows 95 kind has not, and the shared
// half swaps through an "OLD" name there).
#include "platform/stdio_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>

#include "platform/stdio_file_host.h"
#include "platform/win32/drive_redirect.h"

namespace {

// The CreateFileA arguments and the C runtime's flags for an fopen mode.
struct OpenMode {
  DWORD access = 0;
  DWORD creation = 0;
  int crt_flags = _O_BINARY;
};

OpenMode ModeOf(const FopenMode& m) {
  OpenMode o;
  switch (m.kind) {
    case 'r':
      o.access = GENERIC_READ | (m.plus ? GENERIC_WRITE : 0);
      o.creation = OPEN_EXISTING;
      o.crt_flags |= m.plus ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      o.access = GENERIC_WRITE | (m.plus ? GENERIC_READ : 0);
      o.creation = m.exclusive ? CREATE_NEW : CREATE_ALWAYS;
      o.crt_flags |= m.plus ? _O_RDWR : _O_WRONLY;
      break;
    default:  // 'a'
      o.access = GENERIC_WRITE | (m.plus ? GENERIC_READ : 0);
      o.creation = m.exclusive ? CREATE_NEW : OPEN_ALWAYS;
      o.crt_flags |= (m.plus ? _O_RDWR : _O_WRONLY) | _O_APPEND;
      break;
  }
  return o;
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
std::FILE* HostFopen(const char* path, const char* mode, const FopenMode& fm) {
  const OpenMode m = ModeOf(fm);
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

int HostSyncStream(std::FILE* f) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) ? 1 : 0;
}

// MoveFileA never replaces an existing file.
int HostRename(const char* from, const char* to) {
  std::string f, t;
  return MoveFileA(W32Path(from, &f), W32Path(to, &t)) ? 1 : 0;
}

// A replace puts a file in the place of a file: a directory on either side
// is refused, as a rename refuses it on POSIX.
int HostFileToFile(const char* from, const char* to) {
  std::string f, t;
  const DWORD from_attributes = GetFileAttributesA(W32Path(from, &f));
  const DWORD to_attributes = GetFileAttributesA(W32Path(to, &t));
  if (from_attributes == INVALID_FILE_ATTRIBUTES || (from_attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  return to_attributes == INVALID_FILE_ATTRIBUTES || !(to_attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int HostReplace(const char* from, const char* to) {
  std::string f, t;
  return MoveFileExA(W32Path(from, &f), W32Path(to, &t), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 1
             : 0;
}

// Across volumes the system copies and then deletes the original.
int HostMove(const char* from, const char* to) {
  std::string f, t;
  return MoveFileExA(W32Path(from, &f), W32Path(to, &t),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)
             ? 1
             : 0;
}

// A file's own flush makes its directory entry durable there.
void PlatformSyncDirectoryOf(const char*) {}

int HostRemove(const char* path) {
  std::string room;
  return DeleteFileA(W32Path(path, &room)) ? 1 : 0;
}
