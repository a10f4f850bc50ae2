// A byte source over bytes held in memory: what the fuzz targets and the
// tests give the partition map and the volume readers.
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "platform/image/block_source.h"

class MemorySource : public BlockSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return 0;
    std::memcpy(buf, bytes_.data() + offset, n);
    return 1;
  }

 private:
  std::string bytes_;
};
