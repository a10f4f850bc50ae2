/*
 * Expands a 16-bit key into 256 XOR bytes; key 0 first gives 1 * 25173 - 1 = 25172 (0x6254), so
 * table[0] is 0x54.
 */
#include "msgfile/message_scramble.h"

unsigned short BuildScrambleTable(unsigned short key, unsigned char* table) {
  unsigned short v = key;
  for (int i = 0; i < 256; ++i) {
    v = static_cast<unsigned short>(v + 1);
    v = static_cast<unsigned short>(static_cast<unsigned short>(v * kScrambleMultiplier) % kScrambleModulus);
    v = static_cast<unsigned short>(v - 1);
    table[i] = static_cast<unsigned char>(v);
  }
  return v;
}
