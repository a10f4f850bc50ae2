#include "platform/disk_in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix/disk_in_use_roots.h"

namespace {

// Open file description locks belong to the descriptor, not the process, so
// they also conflict with another descriptor of this process; systems
// without them get the process's own record locks.
#ifdef F_OFD_SETLK
const int kSetLock = F_OFD_SETLK;
const int kGetLock = F_OFD_GETLK;
#else
const int kSetLock = F_SETLK;
const int kGetLock = F_GETLK;
#endif

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Takes (or, with fd -1, looks for a conflict with) a write lock on the
// whole file.
bool LockedElsewhere(const char* path, int fd) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fd >= 0) return fcntl(fd, kSetLock, &fl) != 0;
  int probe = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) return false;
  const bool conflict = fcntl(probe, kGetLock, &fl) == 0 && fl.l_type != F_UNLCK;
  close(probe);
  return conflict;
}

// A loop device whose backing file is the image (by device and inode, so
// another name of the same file counts too).
bool OnLoopDevice(const struct stat& image, const std::string& sys_block) {
  DIR* d = opendir(sys_block.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, "loop", 4) != 0) continue;
    std::string backing = FirstLine(sys_block + "/" + e->d_name + "/loop/backing_file");
    struct stat st;
    if (!backing.empty() && stat(backing.c_str(), &st) == 0 && st.st_dev == image.st_dev &&
        st.st_ino == image.st_ino) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// Whether the block device numbered "major:minor" is the disk itself or one
// of its partitions (whose parent directory in sysfs is the disk's).
bool IsDiskOrPartition(const std::string& numbers, const std::string& disk,
                       const std::string& sys_dev_block) {
  if (numbers == disk) return true;
  const std::string dir = sys_dev_block + "/" + numbers;
  struct stat st;
  if (stat((dir + "/partition").c_str(), &st) != 0) return false;
  return FirstLine(dir + "/../dev") == disk;
}

// The mount table's third field is the mounted device's "major:minor".
bool Mounted(const struct stat& device, const DiskUseRoots& roots) {
  const std::string disk =
      std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));
  std::ifstream in(roots.mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    if (!(fields >> id >> parent >> numbers)) continue;
    if (IsDiskOrPartition(numbers, disk, roots.sys_dev_block)) return true;
  }
  return false;
}

}  // namespace

DiskUse DiskInUseUnder(const char* native_path, int fd, const DiskUseRoots& roots) {
  struct stat st;
  if (!native_path || (fd >= 0 ? fstat(fd, &st) : stat(native_path, &st)) != 0) return DISK_FREE;
  if (S_ISREG(st.st_mode) && OnLoopDevice(st, roots.sys_block)) return DISK_ON_LOOP_DEVICE;
  if (S_ISBLK(st.st_mode) && Mounted(st, roots)) return DISK_MOUNTED;
  if (LockedElsewhere(native_path, fd)) return DISK_LOCKED;
  return DISK_FREE;
}

DiskUse DiskInUse(const char* native_path, int fd) { return DiskInUseUnder(native_path, fd, DiskUseRoots()); }
