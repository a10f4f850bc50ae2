// The lock's record and the lock file's name, for both back ends; the
// locking itself is the back end's (platform/database_lock_host.h).
#include "platform/database_lock.h"

#include <string>

#include "platform/database_lock_host.h"
#include "support/memory.h"

struct DatabaseLock {
  intptr_t handle;
};

DatabaseLock* TakeDatabaseLock(const char* database_path, DATABASE_LOCK_RESULT* result) {
  DATABASE_LOCK_RESULT dummy;
  if (!result) result = &dummy;
  *result = DBLOCK_UNAVAILABLE;
  if (!database_path || !*database_path) return nullptr;
  const intptr_t handle = HostTakeLock((std::string(database_path) + ".lock").c_str(), result);
  if (handle == -1) return nullptr;
  DatabaseLock* lock = static_cast<DatabaseLock*>(OrvelLocalMalloc(sizeof(DatabaseLock)));
  if (!lock) {
    HostReleaseLock(handle);
    return nullptr;
  }
  lock->handle = handle;
  *result = DBLOCK_TAKEN;
  return lock;
}

void ReleaseDatabaseLock(DatabaseLock* lock) {
  if (!lock) return;
  HostReleaseLock(lock->handle);
  OrvelLocalFree(lock);
}
