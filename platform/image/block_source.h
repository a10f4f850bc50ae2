// A disk image's bytes as the volume readers see them: positioned reads of
// a bounded byte range. The image's container (raw, fixed VHD) and the
// partition window both answer through it, so a FAT or NTFS reader never
// learns where its bytes come from and can never read past its window.
#pragma once

#include <cstddef>
#include <cstdint>

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // The number of readable bytes.
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at offset into buf. Answers 1, or 0 when the range
  // leaves [0, Size()) or the read fails; buf is then unspecified. Safe to
  // call from several threads at once.
  virtual int ReadAt(uint64_t offset, void* buf, size_t n) const = 0;
};
