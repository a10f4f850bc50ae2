// An image file (or a block device) on the host as a byte source: positioned
// reads of one descriptor, which the walk and the reading threads share.
#pragma once

#include <memory>
#include <string>

#include "platform/image/block_source.h"

class HostImageFile : public BlockSource {
 public:
  // Opens native read-only; null when it cannot be opened or is neither a
  // regular file nor a block device.
  static std::unique_ptr<HostImageFile> Open(const std::string& native);
  ~HostImageFile() override;
  HostImageFile(const HostImageFile&) = delete;
  HostImageFile& operator=(const HostImageFile&) = delete;
  uint64_t Size() const override { return size_; }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override;
  int fd() const { return fd_; }

 private:
  HostImageFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  uint64_t size_;
};

#include "platform/image/disk_container.h"
#include "platform/posix/container_disk.h"

// The disk inside the image file (or block device) native: read directly,
// or for a container through its server (platform/posix/container_disk.h).
// Null when it cannot be opened (*container IMAGE_RAW) or its container is
// not read (*container says which it is, *problem, when asked for, why).
// *fd, when asked for, is the descriptor the disk reads, open as long as
// the disk is; -1 for a container's.
std::unique_ptr<ImageDisk> OpenImageDisk(const std::string& native, ImageContainer* container,
                                         int* fd = nullptr, ContainerProblem* problem = nullptr);

// The end of the disk inside the open image file or block device fd: the
// file's end for a raw image or a device, without the footer for a fixed
// VHD. False for any other container, or when fd cannot be sized.
bool ImageDiskEnd(int fd, unsigned long long* end);
