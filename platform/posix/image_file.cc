/*
 * Reads a disk image, or the disk inside one, through a descriptor opened read-only. OpenImageDisk
 * first has RecoverImageFile undo a leftover journal, then tries the file as a disk read directly,
 * and only when that fails asks ContainerDisk for it. HostImageFile's reads and the look in
 * ImageDiskEnd both go through BorrowedFile, which checks the range and leaves the descriptor
 * open.
 */
#include "platform/posix/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/image_host_file.h"
#include "platform/posix/native_ops.h"

namespace {

// A descriptor someone else owns, read as a byte source.
class BorrowedFile : public BlockSource {
 public:
  BorrowedFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t Size() const override { return size_; }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override {
    // Tested without adding offset and n, which could wrap; after the first test size_ - offset
    // cannot go below zero.
    if (offset > size_ || n > size_ - offset) return 0;
    return NativePreadFull(fd_, buf, n, offset, size_) == n;
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<HostImageFile> HostImageFile::Open(const std::string& native) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which is refused only after fstat.
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  off_t end = -1;
  // The end comes from lseek because st_size does not give the size of a block device.
  if (fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) end = lseek(fd, 0, SEEK_END);
  if (end < 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<HostImageFile>(new HostImageFile(fd, static_cast<uint64_t>(end)));
}

HostImageFile::~HostImageFile() { close(fd_); }

int HostImageFile::ReadAt(uint64_t offset, void* buf, size_t n) const {
  return BorrowedFile(fd_, size_).ReadAt(offset, buf, n);
}

std::unique_ptr<ImageDisk> OpenImageDisk(const std::string& native, ImageContainer* container, int* fd,
                                         ContainerProblem* problem) {
  *container = IMAGE_RAW;
  if (fd) *fd = -1;
  if (problem) *problem = kContainerOk;
  // What an unfinished write left in the image is put back first.
  ImageWriteCheck check;
  if (RecoverImageFile(native, nullptr, &check) == kRecoveryFailed) return nullptr;
  std::unique_ptr<HostImageFile> file = HostImageFile::Open(native);
  if (!file) return nullptr;
  // Taken before the move, which leaves file null.
  const int file_fd = file->fd();
  std::unique_ptr<ImageDisk> disk = ImageDisk::Open(std::move(file), container);
  if (disk) {
    if (fd) *fd = file_fd;
    return disk;
  }
  ContainerProblem why = kContainerNoFormat;
  disk = ImageDisk::Served(ContainerDisk(native, *container, &why));
  if (problem) *problem = why;
  return disk;
}

bool ImageDiskEnd(int fd, unsigned long long* end) {
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) return false;
  uint64_t disk_size = 0;
  if (!ImageContainerReadable(InspectImage(BorrowedFile(fd, static_cast<uint64_t>(size)), &disk_size)))
    return false;
  *end = disk_size;
  return true;
}
