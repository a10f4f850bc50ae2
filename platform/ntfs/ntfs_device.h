// The device libntfs-3g mounts a volume on: the partition's window of a
// disk image, read through the image's byte source and, when the volume is
// written, written through the image's undo journal, so that every byte the
// library writes is journalled like any other write into the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/block_source.h"
#include "platform/image/image_journal.h"
#include "platform/ntfs/ntfs_library.h"

class NtfsDevice {
 public:
  // Reads source (the partition). With journal, writes go into it at
  // journal_start + the offset in the partition (the partition's place in
  // the disk the journal writes); without, every write is refused (EROFS).
  // source (and journal) must outlive the device.
  explicit NtfsDevice(const BlockSource& source, JournaledImage* journal = nullptr,
                      uint64_t journal_start = 0);
  ~NtfsDevice();
  NtfsDevice(const NtfsDevice&) = delete;
  NtfsDevice& operator=(const NtfsDevice&) = delete;

  // The library's device, to mount; null when the library could not make
  // one. The mount takes it over: ntfs_umount frees it, and this object
  // must then be told so (Released).
  struct ntfs_device* device() const {
    return device_;
  }
  void Released() { device_ = nullptr; }

  // What the library's operations call.
  int64_t Pread(void* buf, int64_t count, int64_t offset);
  int64_t Pwrite(const void* buf, int64_t count, int64_t offset);
  uint64_t Size() const { return source_.Size(); }
  bool writable() const { return journal_ != nullptr; }
  // The offset the library's read and write without position work at.
  int64_t position = 0;

 private:
  // Small reads of a volume that is only read (MFT records, a KiB each,
  // mostly one after the other) come through a cache of 16 KiB blocks;
  // larger ones (index blocks, scattered over the volume) do not, as a
  // block read for each would copy more than it saves. The library's calls
  // take turns (ntfs_volume.h), so the cache needs no lock of its own.
  static const size_t kCachedRead = 2048;
  static const size_t kCacheBlock = 16 * 1024;
  static const size_t kCacheSlots = 16;
  int CachedRead(uint64_t offset, unsigned char* out, size_t n);

  const BlockSource& source_;
  JournaledImage* journal_;
  uint64_t journal_start_;
  struct ntfs_device* device_ = nullptr;
  std::vector<std::string> cache_;  // kCacheSlots blocks, each up to kCacheBlock bytes
  std::vector<uint64_t> cached_;    // the block number each slot holds, ~0 none
};
