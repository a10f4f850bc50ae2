// DES block cipher (FIPS 46-3) on packed 64-bit words. A block or key is a
// 64-bit word whose most significant bit is bit 1 of the DES numbering, so
// the eight bytes of a block, first byte first, are the word in big-endian
// order. Every result equals standard DES.
#pragma once

#include <cstdint>

// The sixteen round keys of one key, in encryption order, each arranged for
// the round function (see des.cc).
struct DesKeySchedule {
  uint64_t subkey[16];
};

// Expands a 64-bit key (parity bits ignored) into its round keys.
void DesSetKey(uint64_t key, DesKeySchedule* schedule);
// One block under a prepared schedule; direction 1 encrypts, 0 decrypts.
uint64_t DesCrypt(uint64_t block, const DesKeySchedule& schedule, int direction);
// One DES operation on block under key into *out; direction 1 encrypts (the
// only direction signatures use), 0 decrypts.
void des(uint64_t block, uint64_t key, uint64_t* out, int direction);

// The eight bytes at b, first byte most significant.
uint64_t DesLoad(const unsigned char* b);
// The word as eight bytes at b, most significant first.
void DesStore(uint64_t v, unsigned char* b);
