#include "crypto/des.h"

#include "crypto/des_tables.h"

namespace {

using des_tables::kSp;
using des_tables::Permute;

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Exchanges the bits of b selected by mask with those of a n places higher.
inline void SwapBits(uint32_t& a, uint32_t& b, int n, uint32_t mask) {
  uint32_t t = ((a >> n) ^ b) & mask;
  b ^= t;
  a ^= t << n;
}

// The initial permutation as five bit-group exchanges between the halves.
inline void InitialPermutation(uint32_t& l, uint32_t& r) {
  SwapBits(l, r, 4, 0x0f0f0f0fu);
  SwapBits(l, r, 16, 0x0000ffffu);
  SwapBits(r, l, 2, 0x33333333u);
  SwapBits(r, l, 8, 0x00ff00ffu);
  SwapBits(l, r, 1, 0x55555555u);
}

// The inverse: the same exchanges in the opposite order.
inline void FinalPermutation(uint32_t& l, uint32_t& r) {
  SwapBits(l, r, 1, 0x55555555u);
  SwapBits(r, l, 8, 0x00ff00ffu);
  SwapBits(r, l, 2, 0x33333333u);
  SwapBits(l, r, 16, 0x0000ffffu);
  SwapBits(l, r, 4, 0x0f0f0f0fu);
}

// The round function. The expansion E takes eight overlapping 6-bit groups of
// r; groups 0, 2, 4, 6 lie at bits 31, 23, 15, 7 of r rotated right by one,
// groups 1, 3, 5, 7 at the same places of r rotated left by three. The round
// key is stored in that arrangement (high word: even groups).
inline uint32_t RoundF(uint32_t r, uint64_t k) {
  const uint32_t a = Rotr(r, 1) ^ uint32_t(k >> 32);
  const uint32_t b = Rotl(r, 3) ^ uint32_t(k);
  return kSp.sp[0][(a >> 26) & 63] ^ kSp.sp[2][(a >> 18) & 63] ^ kSp.sp[4][(a >> 10) & 63] ^
         kSp.sp[6][(a >> 2) & 63] ^ kSp.sp[1][(b >> 26) & 63] ^ kSp.sp[3][(b >> 18) & 63] ^
         kSp.sp[5][(b >> 10) & 63] ^ kSp.sp[7][(b >> 2) & 63];
}

inline uint32_t Rotl28(uint32_t x, int n) { return ((x << n) | (x >> (28 - n))) & 0x0fffffffu; }

}  // namespace

void DesSetKey(uint64_t key, DesKeySchedule* schedule) {
  const uint64_t cd = Permute(key, 64, des_tables::PC1, 56);
  uint32_t c = uint32_t(cd >> 28);
  uint32_t d = uint32_t(cd & 0x0fffffffu);
  for (int round = 0; round < 16; ++round) {
    c = Rotl28(c, des_tables::SHIFTS[round]);
    d = Rotl28(d, des_tables::SHIFTS[round]);
    const uint64_t k48 = Permute((uint64_t(c) << 28) | d, 56, des_tables::PC2, 48);
    uint32_t even = 0, odd = 0;
    for (int g = 0; g < 8; ++g) {
      const uint32_t group = uint32_t(k48 >> (42 - 6 * g)) & 63;
      const int shift = 26 - 8 * (g / 2);
      if (g % 2 == 0)
        even |= group << shift;
      else
        odd |= group << shift;
    }
    schedule->subkey[round] = (uint64_t(even) << 32) | odd;
  }
}

uint64_t DesCrypt(uint64_t block, const DesKeySchedule& schedule, int direction) {
  uint32_t l = uint32_t(block >> 32);
  uint32_t r = uint32_t(block);
  InitialPermutation(l, r);
  if (direction) {
    for (int i = 0; i < 16; i += 2) {
      l ^= RoundF(r, schedule.subkey[i]);
      r ^= RoundF(l, schedule.subkey[i + 1]);
    }
  } else {
    for (int i = 15; i > 0; i -= 2) {
      l ^= RoundF(r, schedule.subkey[i]);
      r ^= RoundF(l, schedule.subkey[i - 1]);
    }
  }
  // The last round does not exchange the halves: the output is R16 L16.
  FinalPermutation(r, l);
  return (uint64_t(r) << 32) | l;
}

void des(uint64_t block, uint64_t key, uint64_t* out, int direction) {
  DesKeySchedule schedule;
  DesSetKey(key, &schedule);
  *out = DesCrypt(block, schedule, direction);
}

uint64_t DesLoad(const unsigned char* b) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | b[i];
  return v;
}

void DesStore(uint64_t v, unsigned char* b) {
  for (int i = 7; i >= 0; --i) {
    b[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}
