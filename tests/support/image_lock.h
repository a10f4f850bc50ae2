// A lock of the kind virtual-machine programs keep on the disk images they
// run (POSIX): an open file description lock of its own, on one byte or
// the whole file, held until the descriptor it answers is closed.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

// type F_RDLCK on byte 100 (as such programs lock), F_WRLCK on the whole
// file; -1 when the lock cannot be had.
inline int HoldImageLock(const std::string& path, short type) {
  int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
  if (fd < 0) return -1;
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = type == F_WRLCK ? 0 : 100;
  fl.l_len = type == F_WRLCK ? 0 : 1;
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
