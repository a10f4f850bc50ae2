// The lock is flock on "<database>.lock": it belongs to the open file, so it
// ends with the process however that ends (a killed run leaves no lock
// behind), and two opens in one process exclude each other as two
// processes do.
#include "platform/database_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/dos_path.h"
#include "support/memory.h"

struct DatabaseLock {
  int fd;
};

DatabaseLock* TakeDatabaseLock(const char* database_path, DATABASE_LOCK_RESULT* result) {
  DATABASE_LOCK_RESULT dummy;
  if (!result) result = &dummy;
  *result = DBLOCK_UNAVAILABLE;
  std::string native;
  if (!database_path || !DosPathToNative((std::string(database_path) + ".lock").c_str(), &native) ||
      native.empty())
    return nullptr;
  // O_NONBLOCK: a FIFO under the name cannot hang the open.
  int fd = open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) {
    // The name is taken by something that is not a lock file (a directory,
    // a symbolic link): a run that went on without the lock could meet
    // another one that does the same.
    struct stat st;
    if (errno == EISDIR || errno == ELOOP || (lstat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
      *result = DBLOCK_BUSY;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *result = DBLOCK_BUSY;
    close(fd);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) *result = DBLOCK_BUSY;
    close(fd);
    return nullptr;
  }
  DatabaseLock* lock = static_cast<DatabaseLock*>(OrvelLocalMalloc(sizeof(DatabaseLock)));
  if (!lock) {
    close(fd);
    return nullptr;
  }
  lock->fd = fd;
  *result = DBLOCK_TAKEN;
  return lock;
}

void ReleaseDatabaseLock(DatabaseLock* lock) {
  if (!lock) return;
  flock(lock->fd, LOCK_UN);
  close(lock->fd);
  OrvelLocalFree(lock);
}
