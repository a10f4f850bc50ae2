// The lock is flock on "<database>.lock": it belongs to the open file, so it
// ends with the process however that ends (a killed run leaves no lock
// behind), and two opens in one process exclude each other as two
// processes do.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/database_lock_host.h"
#include "platform/posix/dos_path.h"

intptr_t HostTakeLock(const char* lock_path, DATABASE_LOCK_RESULT* result) {
  std::string native;
  if (!DosPathToNative(lock_path, &native) || native.empty()) return -1;
  // O_NONBLOCK: a FIFO under the name cannot hang the open.
  int fd = open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) {
    // The name is taken by something that is not a lock file (a directory,
    // a symbolic link): a run that went on without the lock could meet
    // another one that does the same.
    struct stat st;
    if (errno == EISDIR || errno == ELOOP || (lstat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
      *result = DBLOCK_BUSY;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *result = DBLOCK_BUSY;
    close(fd);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) *result = DBLOCK_BUSY;
    close(fd);
    return -1;
  }
  return fd;
}

void HostReleaseLock(intptr_t handle) {
  const int fd = static_cast<int>(handle);
  flock(fd, LOCK_UN);
  close(fd);
}
