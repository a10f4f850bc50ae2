// The lock is "<database>.lock" opened with no sharing at all: no other open
// of it succeeds, in this process or another, while it is held, and it ends
// with the process however that ends.
#include <windows.h>

#include <string>

#include "platform/database_lock_host.h"
#include "platform/win32/drive_redirect.h"

intptr_t HostTakeLock(const char* lock_path, DATABASE_LOCK_RESULT* result) {
  std::string room;
  // A directory or a link (a reparse point) under the name is no lock file:
  // the database counts as in use rather than going on without a lock.
  const DWORD attributes = GetFileAttributesA(W32Path(lock_path, &room));
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    *result = DBLOCK_BUSY;
    return -1;
  }
  HANDLE h = CreateFileA(W32Path(lock_path, &room), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) *result = DBLOCK_BUSY;
    return -1;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    *result = DBLOCK_BUSY;
    return -1;
  }
  return reinterpret_cast<intptr_t>(h);
}

void HostReleaseLock(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }
