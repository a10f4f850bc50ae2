// The lock is "<database>.lock" opened with no sharing at all: no other open
// of it succeeds, in this process or another, while it is held, and it ends
// with the process however that ends.
#include "platform/database_lock.h"

#include <windows.h>

#include <string>

#include "platform/win32/drive_redirect.h"
#include "support/memory.h"

struct DatabaseLock {
  HANDLE file;
};

DatabaseLock* TakeDatabaseLock(const char* database_path, DATABASE_LOCK_RESULT* result) {
  DATABASE_LOCK_RESULT dummy;
  if (!result) result = &dummy;
  *result = DBLOCK_UNAVAILABLE;
  if (!database_path || !*database_path) return nullptr;
  const std::string name = std::string(database_path) + ".lock";
  std::string room;
  // A directory or a link (a reparse point) under the name is no lock file:
  // the database counts as in use rather than going on without a lock.
  const DWORD attributes = GetFileAttributesA(W32Path(name.c_str(), &room));
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    *result = DBLOCK_BUSY;
    return nullptr;
  }
  HANDLE h = CreateFileA(W32Path(name.c_str(), &room), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) *result = DBLOCK_BUSY;
    return nullptr;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    *result = DBLOCK_BUSY;
    return nullptr;
  }
  DatabaseLock* lock = static_cast<DatabaseLock*>(OrvelLocalMalloc(sizeof(DatabaseLock)));
  if (!lock) {
    CloseHandle(h);
    return nullptr;
  }
  lock->file = h;
  *result = DBLOCK_TAKEN;
  return lock;
}

void ReleaseDatabaseLock(DatabaseLock* lock) {
  if (!lock) return;
  CloseHandle(lock->file);
  OrvelLocalFree(lock);
}
