#include "support/crc32.h"

namespace {

struct Crc32Table {
  uint32_t entry[256];
  Crc32Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[i] = c;
    }
  }
};

const Crc32Table& Table() {
  static const Crc32Table table;
  return table;
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const unsigned char* data, std::size_t n) {
  const Crc32Table& t = Table();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = t.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
