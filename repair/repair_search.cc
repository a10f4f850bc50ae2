// The pattern search of the search-based strategies: NearestSynch over one
// window, and the window walk over the file.
#include <cstring>

#include "platform/file.h"
#include "port/slice.h"
#include "repair/file_repair.h"
#include "repair/repair_read.h"
#include "support/memory.h"

unsigned long RepairRead::NearestSynch(unsigned char* window, unsigned long from, unsigned long to,
                                       unsigned char* pattern, unsigned long length) {
  Slice(SLICE_ENGINE);
  for (unsigned long i = from; i < to; ++i) {
    // Near the end only the bytes still in the window are compared, so a
    // window ending in the pattern's first bytes matches there.
    const unsigned long k = length < to - i ? length : to - i;
    if (k > 0 && window[i] != pattern[0]) continue;
    if (std::memcmp(window + i, pattern, k) == 0) return i - from;
  }
  return 0;
}

int FindRepairPattern(RepairRead& reader, File& file, unsigned char* pattern, unsigned long length,
                      unsigned long* offset) {
  // Room for the carried bytes and at least one block behind them.
  const unsigned long capacity = length < REPAIR_WINDOW ? REPAIR_WINDOW : length + REPAIR_WINDOW;
  unsigned char* window = static_cast<unsigned char*>(OrvelLocalMalloc(static_cast<unsigned>(capacity)));
  if (!window) return 0;
  if (!file.OpenRead() || !file.SeekStart(0)) {
    OrvelLocalFree(window);
    return 0;
  }
  unsigned long n = file.Read(window, capacity);
  unsigned long total = n;
  unsigned long pos = reader.NearestSynch(window, 0, n, pattern, length);
  // A match cut short by the end of a window that is not the file's last
  // proves nothing: the bytes that would decide it are still unread. Such a
  // match lies within the last `length` bytes, which are carried over, so
  // the next window sees it whole (or cut by the end of the file, where it
  // stands).
  while ((pos == 0 || n - pos < length) && !file.EndOfFile()) {
    const unsigned long keep = length < n ? length : n;
    std::memmove(window, window + (n - keep), keep);
    const unsigned long got = file.Read(window + keep, capacity - keep);
    // A file that ends before its cached size would otherwise never reach
    // its end; the window just searched was its last.
    if (got == 0) break;
    total += got;
    n = got + keep;
    pos = reader.NearestSynch(window, 0, n, pattern, length);
  }
  OrvelLocalFree(window);
  if (pos == 0) return 0;
  *offset = total - n + pos;
  return 1;
}
