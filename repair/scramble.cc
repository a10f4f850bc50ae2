#include "repair/scramble.h"

#include <cstring>

#include "platform/stdio_file.h"

unsigned short encryption_checksum = 0;
unsigned char decr_table[256];
uint32_t decr_pos = 0;

// The key table generator: a multiplicative congruential (Lehmer) recurrence
// on a 16-bit state,
//     state(k+1) = state(k) * 17 mod 65521,
// where 65521 is the largest prime below 2^16 and 17 is a primitive root
// modulo it. Every nonzero state therefore lies on one cycle of length 65520:
// no seed falls into a short cycle. The seed is mapped into 1..65520 first
// (seed mod 65520, plus 1), so seed 0 is not the fixed point 0. Entry i of
// the table is the low byte of the state after step i + 1. Writer and
// readers must use this same rule: the table is never stored.
namespace {
const uint32_t kPrime = 65521;
const uint32_t kMultiplier = 17;
}  // namespace

void InitDecr() {
  uint32_t state = uint32_t(encryption_checksum) % (kPrime - 1) + 1;
  for (int i = 0; i < 256; ++i) {
    state = state * kMultiplier % kPrime;
    decr_table[i] = static_cast<unsigned char>(state & 0xFF);
  }
}

namespace {

// data[i] ^= decr_table[(offset + i) & 0xFF], eight bytes at a time where
// the table does not wrap within them.
void XorTable(unsigned char* data, uint64_t n, uint32_t offset) {
  uint64_t i = 0;
  while (i < n) {
    const uint32_t at = (offset + uint32_t(i)) & 0xFF;
    if (at + 8 <= 256 && n - i >= 8) {
      uint64_t word, key;
      std::memcpy(&word, data + i, 8);
      std::memcpy(&key, decr_table + at, 8);
      word ^= key;
      std::memcpy(data + i, &word, 8);
      i += 8;
    } else {
      data[i] ^= decr_table[at];
      ++i;
    }
  }
}

}  // namespace

void ScrambleBytes(unsigned char* data, uint32_t n, uint32_t offset) { XorTable(data, n, offset); }

unsigned MY_fread(void* buf, unsigned size, unsigned count, std::FILE* stream) {
  long here = std::ftell(stream);
  decr_pos = uint32_t(here) & 0xFF;
  unsigned r = unsigned(std::fread(buf, size, count, stream));
  const uint64_t n = uint64_t(r) * size;
  XorTable(static_cast<unsigned char*>(buf), n, decr_pos);
  decr_pos += uint32_t(n);
  return r;
}

unsigned MY_fwrite(void* buf, unsigned size, unsigned count, std::FILE* stream) {
  long here = std::ftell(stream);
  uint32_t start = uint32_t(here) & 0xFF;
  unsigned char* p = static_cast<unsigned char*>(buf);
  const uint64_t n = uint64_t(size) * count;
  XorTable(p, n, start);
  unsigned r = unsigned(PlatformFwrite(buf, size, count, stream));
  XorTable(p, n, start);  // the caller's bytes as they were
  decr_pos = start + uint32_t(n);
  return r;
}

void ResetScrambleForTests() {
  encryption_checksum = 0;
  decr_pos = 0;
  InitDecr();  // the table always belongs to encryption_checksum
}
