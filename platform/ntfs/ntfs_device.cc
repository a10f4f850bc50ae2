/*
 * Carries libntfs-3g's device calls to a partition's byte source and journal. The library calls
 * through kOperations; each callback that needs the NtfsDevice takes it from d_private, and
 * transfers end in Pread or Pwrite, which check the range. Calls without an offset share position,
 * reset by each successful open. Without a journal, writes are refused and small reads are cached;
 * with one, writes go into it and reads go straight to the source.
 */
#include "platform/ntfs/ntfs_device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>

#include <cstring>

namespace {

NtfsDevice* Of(struct ntfs_device* dev) { return static_cast<NtfsDevice*>(dev->d_private); }

int DeviceOpen(struct ntfs_device* dev, int flags) {
  if (NDevOpen(dev)) {
    errno = EBUSY;
    return -1;
  }
  if ((flags & O_ACCMODE) != O_RDONLY && !Of(dev)->writable()) {
    errno = EROFS;
    return -1;
  }
  if ((flags & O_ACCMODE) == O_RDONLY)
    NDevSetReadOnly(dev);
  else
    NDevClearReadOnly(dev);
  Of(dev)->position = 0;
  NDevSetOpen(dev);
  return 0;
}

int DeviceClose(struct ntfs_device* dev) {
  NDevClearOpen(dev);
  return 0;
}

s64 DeviceSeek(struct ntfs_device* dev, s64 offset, int whence) {
  NtfsDevice* d = Of(dev);
  s64 base = 0;
  if (whence == SEEK_CUR) base = d->position;
  if (whence == SEEK_END) base = static_cast<s64>(d->Size());
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  // Written this way so that base + offset cannot fall below zero: at position 100, SEEK_CUR with
  // -100 gives 0 and -101 is refused. A position past the end is accepted; Pread there returns 0.
  if (offset < -base) {
    errno = EINVAL;
    return -1;
  }
  d->position = base + offset;
  return d->position;
}

s64 DevicePread(struct ntfs_device* dev, void* buf, s64 count, s64 offset) {
  return Of(dev)->Pread(buf, count, offset);
}

s64 DevicePwrite(struct ntfs_device* dev, const void* buf, s64 count, s64 offset) {
  return Of(dev)->Pwrite(buf, count, offset);
}

s64 DeviceRead(struct ntfs_device* dev, void* buf, s64 count) {
  NtfsDevice* d = Of(dev);
  const s64 got = d->Pread(buf, count, d->position);
  if (got > 0) d->position += got;
  return got;
}

s64 DeviceWrite(struct ntfs_device* dev, const void* buf, s64 count) {
  NtfsDevice* d = Of(dev);
  const s64 put = d->Pwrite(buf, count, d->position);
  if (put > 0) d->position += put;
  return put;
}

// Reports success without flushing: Pwrite hands its bytes to the journaled operation, whose
// Commit is a separate call.
int DeviceSync(struct ntfs_device*) { return 0; }

int DeviceStat(struct ntfs_device* dev, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = S_IFREG | 0600;
  st->st_size = static_cast<off_t>(Of(dev)->Size());
  st->st_blksize = 512;
  return 0;
}

// No device controls: the library then works out geometry and sizes from
// the volume itself.
int DeviceIoctl(struct ntfs_device*, unsigned long, void*) {
  errno = ENOTTY;
  return -1;
}

struct ntfs_device_operations kOperations = {
    DeviceOpen,  DeviceClose,  DeviceSeek, DeviceRead, DeviceWrite,
    DevicePread, DevicePwrite, DeviceSync, DeviceStat, DeviceIoctl,
};

}  // namespace

NtfsDevice::NtfsDevice(const BlockSource& source, JournaledImage* journal, uint64_t journal_start)
    : source_(source), journal_(journal), journal_start_(journal_start) {
  // The library keeps this pointer as d_private, so the object must stay at its address while the
  // device exists.
  device_ = ntfs_device_alloc("image partition", 0, &kOperations, this);
}

NtfsDevice::~NtfsDevice() {
  if (!device_) return;
  // ntfs_device_free refuses a device still marked open, so the mark goes first.
  NDevClearOpen(device_);
  ntfs_device_free(device_);
}

int64_t NtfsDevice::Pread(void* buf, int64_t count, int64_t offset) {
  if (count < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  const uint64_t size = source_.Size();
  if (static_cast<uint64_t>(offset) >= size || count == 0) return 0;
  uint64_t n = static_cast<uint64_t>(count);
  if (n > size - static_cast<uint64_t>(offset)) n = size - static_cast<uint64_t>(offset);
  // Pwrite does not update the cache, so with a journal a cached block could be stale after a
  // write.
  const bool read = !journal_ && n <= kCachedRead
                        ? CachedRead(static_cast<uint64_t>(offset), static_cast<unsigned char*>(buf),
                                     static_cast<size_t>(n))
                        : source_.ReadAt(static_cast<uint64_t>(offset), buf, static_cast<size_t>(n));
  if (!read) {
    errno = EIO;
    return -1;
  }
  return static_cast<int64_t>(n);
}

// Block b can only sit in slot b % 16. A read of 1000 bytes at 16000 takes 384 from block 0, then
// 616 from block 1. The caller must have clipped the range to the source's size.
int NtfsDevice::CachedRead(uint64_t offset, unsigned char* out, size_t n) {
  if (cache_.empty()) {
    cache_.resize(kCacheSlots);
    cached_.assign(kCacheSlots, ~0ull);
  }
  const uint64_t size = source_.Size();
  while (n) {
    const uint64_t block = offset / kCacheBlock;
    const size_t slot = static_cast<size_t>(block % kCacheSlots);
    if (cached_[slot] != block) {
      const uint64_t start = block * kCacheBlock;
      const size_t length = static_cast<size_t>(size - start < kCacheBlock ? size - start : kCacheBlock);
      cache_[slot].resize(length);
      // A failed read may leave the slot partly overwritten, so it counts as empty until the read
      // succeeds.
      cached_[slot] = ~0ull;
      if (!source_.ReadAt(start, &cache_[slot][0], length)) return 0;
      cached_[slot] = block;
    }
    const size_t at = static_cast<size_t>(offset - block * kCacheBlock);
    const size_t chunk = n < cache_[slot].size() - at ? n : cache_[slot].size() - at;
    std::memcpy(out, cache_[slot].data() + at, chunk);
    out += chunk;
    offset += chunk;
    n -= chunk;
  }
  return 1;
}

int64_t NtfsDevice::Pwrite(const void* buf, int64_t count, int64_t offset) {
  if (!journal_) {
    errno = EROFS;
    return -1;
  }
  if (count < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  const uint64_t size = source_.Size();
  const uint64_t n = static_cast<uint64_t>(count);
  // Unlike a read, a write crossing the end is refused whole. Testing offset first keeps the
  // subtraction from wrapping.
  if (static_cast<uint64_t>(offset) > size || n > size - static_cast<uint64_t>(offset)) {
    errno = ENOSPC;
    return -1;
  }
  if (n && !journal_->Write(journal_start_ + static_cast<uint64_t>(offset), buf, static_cast<size_t>(n))) {
    errno = EIO;
    return -1;
  }
  return count;
}
