// ThreadFile on POSIX descriptors, and the rotating-disk query from sysfs.
#include "platform/thread_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/disk_kind.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/native_ops.h"

namespace {

unsigned short DosDateOf(time_t t) { return NativeDosDate(static_cast<long long>(t)); }

// The handle of a file open on a disk image drive (its reads go to `image`).
const intptr_t kImageHandle = -2;

}  // namespace

// Null when the path is null, cannot be mapped or is not a directory. Otherwise the caller holds
// one use, given back with Release; each Retain needs one Release more.
ThreadDirectory* ThreadDirectory::Open(const char* dos_dir) {
  if (!dos_dir) return nullptr;
  // The listing's own descriptor, copied: no lookup of the path, and no
  // other directory moved in under the name since the listing opened.
  if (const NativeListing* live = NativeListingFind(dos_dir, std::strlen(dos_dir))) {
    // The copy stays open after the listing closes its own. It shares the listing's read offset,
    // which openat and fstatat do not use. If copying fails, the directory is opened by name
    // instead.
    const int fd = fcntl(live->fd, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) return new ThreadDirectory(fd);
  }
  std::string native;
  if (!DosPathToNative(dos_dir, &native) || native.empty()) return nullptr;
  const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return new ThreadDirectory(fd);
}

// With two users the first call only counts down to one; the second closes the descriptor and
// deletes the object, so a caller must not touch it after its own Release.
void ThreadDirectory::Release() {
  if (--users > 0) return;
  close(static_cast<int>(fd));
  delete this;
}

ThreadFile::~ThreadFile() {
  if (image)
    delete image;
  else if (handle != kClosed)
    close(static_cast<int>(handle));
}

// Tries the leaf name within the held directory first, then the whole path. Links are followed in
// both. On 0 the contents of st must not be used.
int ThreadFile::StatusOf(struct stat* st) {
  if (dir_handle >= 0 && name[leaf] && fstatat(static_cast<int>(dir_handle), name + leaf, st, 0) == 0)
    return 1;
  std::string native;
  return DosPathToNative(name, &native) && !native.empty() && stat(native.c_str(), st) == 0;
}

unsigned long ThreadFile::Size() {
  if (size_known) return size;
  if (OnImageDrive(name)) {
    // On an image drive an open costs what a status query does: the file
    // is opened now, for the read that follows.
    if (handle == kClosed && !tried) OpenRead();
    if (!size_known) size = 0;
    size_known = true;
    return size;
  }
  struct stat st;
  bool ok = false;
  if (handle != kClosed) {
    ok = fstat(static_cast<int>(handle), &st) == 0;
  } else {
    ok = StatusOf(&st) != 0;
  }
  size = ok && S_ISREG(st.st_mode) ? Low32(static_cast<unsigned long long>(st.st_size)) : 0;
  size_known = true;
  return size;
}

unsigned short ThreadFile::Date() {
  if (image) return image->entry.date;
  if (OnImageDrive(name)) {
    FatEntry entry;
    return ImageEntryOf(name, &entry) && !entry.IsDirectory() ? entry.date : 0;
  }
  if (handle != kClosed) return DosDateOf(static_cast<time_t>(open_mtime));
  struct stat st;
  if (!StatusOf(&st) || !S_ISREG(st.st_mode)) return 0;
  return DosDateOf(st.st_mtime);
}

int ThreadFile::OpenRead() {
  if (handle != kClosed) {
    position = 0;
    return 1;
  }
  if (tried) return 0;
  tried = true;
  if (OnImageDrive(name)) {
    if (!ImageOpenRead(name, &image, &open_end, &size, &size_known)) return 0;
    handle = kImageHandle;
    position = 0;
    return 1;
  }
  // As the walk's own files open: no FIFO or device blocks or is read.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  if (dir_handle >= 0 && name[leaf]) fd = openat(static_cast<int>(dir_handle), name + leaf, flags);
  if (fd < 0) {
    std::string native;
    if (!DosPathToNative(name, &native) || native.empty()) return 0;
    fd = open(native.c_str(), flags);
  }
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return 0;
  }
  open_end = static_cast<unsigned long long>(st.st_size);
  open_mtime = st.st_mtime;
  open_changed = NativeChangeTime(st);
  if (!size_known) {
    size = Low32(open_end);
    size_known = true;
  }
  handle = fd;
  position = 0;
  return 1;
}

unsigned long ThreadFile::Read(unsigned char* buf, unsigned long n) {
  if (handle == kClosed) return 0;
  if (image) {
    const std::size_t got = ImageRead(*image, position, buf, n);
    position += got;
    return static_cast<unsigned long>(got);
  }
  const std::size_t got = NativePreadFull(static_cast<int>(handle), buf, n, position, open_end);
  position += got;
  return static_cast<unsigned long>(got);
}

int ThreadFile::ReopenIfChanged() {
  if (handle == kClosed || !NativeChangedSinceOpen(static_cast<int>(handle), open_end, open_changed))
    return 0;
  close(static_cast<int>(handle));
  handle = kClosed;
  tried = false;
  size_known = false;
  return 1;
}

int DriveIsRotational(const char* dos_path) {
  std::string native, image;
  struct stat st;
  // An image drive turns when the disk holding the image does.
  if (OnImageDrive(dos_path) && ImageDrivePath(dos_path[0], &image)) dos_path = image.c_str();
  if (!DosPathToNative(dos_path, &native) || native.empty() || stat(native.c_str(), &st) != 0) return 0;
  const unsigned dev_major = unsigned(major(st.st_dev)), dev_minor = unsigned(minor(st.st_dev));
  // The block device of the file system, or the whole disk a partition of
  // it belongs to, tells in queue/rotational.
  char path[128];
  for (const char* form :
       {"/sys/dev/block/%u:%u/queue/rotational", "/sys/dev/block/%u:%u/../queue/rotational"}) {
    std::snprintf(path, sizeof path, form, dev_major, dev_minor);
    if (std::FILE* f = std::fopen(path, "r")) {
      const int c = std::fgetc(f);
      std::fclose(f);
      if (c != '1') return 0;
      char link[64], real[PATH_MAX];
      std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", dev_major, dev_minor);
      return realpath(link, real) && IsParavirtualDiskPath(real) ? 0 : 1;
    }
  }
  return 0;
}
