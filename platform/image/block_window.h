// A window [start, start + size) of another byte source: a partition of a
// disk, or the disk inside an image file. Reads outside the window are
// refused; the window never reaches past the end of what it looks into.
#pragma once

#include "platform/image/block_source.h"

class BlockWindow : public BlockSource {
 public:
  // base must outlive the window. A window that would end beyond base's end
  // is cut at that end; one that starts beyond it is empty.
  BlockWindow(const BlockSource& base, uint64_t start, uint64_t size);
  uint64_t Size() const override { return size_; }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override;
  uint64_t start() const { return start_; }

 private:
  const BlockSource& base_;
  uint64_t start_;
  uint64_t size_;
};
