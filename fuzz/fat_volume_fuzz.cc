// The FAT volume reader on hostile volumes: the input is the start of a
// volume, and the rest up to the size its boot sector claims (at most
// 64 MiB) reads as zeros, so that small inputs can describe FAT16 and FAT32
// volumes. Every directory is listed (by path and by place), every file
// looked up and read.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/fat_volume.h"
#include "support/byte_reader.h"

namespace {

constexpr uint64_t kMaxVolume = 64ull << 20;

class ZeroPadded : public BlockSource {
 public:
  ZeroPadded(const uint8_t* data, size_t size) : data_(data), size_(size) {
    uint64_t claimed = size;
    if (size >= 36) {
      const uint64_t sector = DecodeU16(data + 11);
      const uint64_t total = DecodeU16(data + 19) ? DecodeU16(data + 19) : DecodeU32(data + 32);
      claimed = std::max<uint64_t>(claimed, sector * total);
    }
    padded_ = std::min(claimed, std::max<uint64_t>(size, kMaxVolume));
  }
  uint64_t Size() const override { return padded_; }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override {
    if (offset > padded_ || n > padded_ - offset) return 0;
    std::memset(buf, 0, n);
    if (offset < size_) std::memcpy(buf, data_ + offset, size_t(std::min<uint64_t>(n, size_ - offset)));
    return 1;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t padded_;
};

// dir is listed by its path and by its place (which follows the entries
// listed, so with names that repeat the two may part).
void Walk(const FatVolume& vol, const std::string& dir, const std::vector<uint32_t>& place, int depth,
          int* budget) {
  FatListing l, at;
  if (depth > 24 || !vol.List(dir.c_str(), &l)) return;
  vol.ListAt(place, &at);
  for (const FatEntry& e : l.entries) {
    if (--*budget < 0) return;
    const std::string path = dir + "\\" + e.name;
    FatEntry again;
    vol.Lookup(path.c_str(), &again);
    if (e.IsDirectory()) {
      std::vector<uint32_t> down;
      vol.Descend(place, e, &down);
      Walk(vol, path, down, depth + 1, budget);
      continue;
    }
    FatFile f;
    if (!vol.OpenFile(e, &f)) continue;
    char buf[4096];
    for (uint64_t at = 0; at < f.size && at < (1u << 20); at += sizeof buf) vol.Read(f, at, buf, sizeof buf);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZeroPadded source(data, size);
  const FatCharset charset = size > 0 && (data[size - 1] & 1) ? kFatWindows1252 : kFatUtf8;
  FatVolume vol(source, charset);
  if (!vol.valid()) return 0;
  int budget = 2000;
  std::vector<uint32_t> root;
  vol.Locate("", &root);
  Walk(vol, "", root, 0, &budget);
  return 0;
}
