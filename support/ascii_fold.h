// Upper-casing of ASCII letters eight bytes at a time, for names that
// compare without regard to letter case (bytes from 0x80 on are left alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint64_t FoldEight(uint64_t x) {
  const uint64_t ones = 0x0101010101010101ull;
  const uint64_t low7 = x & (0x7F * ones);
  const uint64_t from_a = low7 + (0x80 - 'a') * ones;      // high bit: byte >= 'a'
  const uint64_t past_z = low7 + (0x80 - 'z' - 1) * ones;  // high bit: byte > 'z'
  const uint64_t letters = from_a & ~past_z & ~x & (0x80 * ones);
  return x - (letters >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// n bytes from a, folded, into out (which may be a).
inline void FoldAscii(const void* a, std::size_t n, void* out) {
  const unsigned char* in = static_cast<const unsigned char*>(a);
  unsigned char* to = static_cast<unsigned char*>(out);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, in + i, 8);
    x = FoldEight(x);
    std::memcpy(to + i, &x, 8);
  }
  for (; i < n; ++i) to[i] = (in[i] >= 'a' && in[i] <= 'z') ? static_cast<unsigned char>(in[i] - 32) : in[i];
}

// Whether a and b, n bytes each, are the same once folded.
inline bool EqualFolded(const void* a, const void* b, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y && FoldEight(x) != FoldEight(y)) return false;
  }
  if (i == n) return true;
  uint64_t x = 0, y = 0;
  std::memcpy(&x, p + i, n - i);
  std::memcpy(&y, q + i, n - i);
  return x == y || FoldEight(x) == FoldEight(y);
}

// One byte upper-cased by the same rule: ASCII letters only, whatever the
// C library's locale says.
inline unsigned char AsciiUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
