/*
 * Clips a range of another source once, then checks and shifts each read.
 */
#include "platform/image/block_window.h"

BlockWindow::BlockWindow(const BlockSource& base, uint64_t start, uint64_t size)
    : base_(base), start_(start), size_(0) {
  const uint64_t whole = base.Size();
  if (start <= whole) size_ = size < whole - start ? size : whole - start;
}

int BlockWindow::ReadAt(uint64_t offset, void* buf, size_t n) const {
  // No offset + n here: that sum could wrap.
  if (offset > size_ || n > size_ - offset) return 0;
  return base_.ReadAt(start_ + offset, buf, n);
}
