// The scramble table of the message file: every byte from offset 50 on is
// stored XORed with table[position % 256]. The reader (Messages) and the
// writer (message_writer.h) build the table the same way from the key K.
#pragma once

// The table generator: a 16-bit running value v starts at the key; for each
// entry v is incremented, multiplied by kScrambleMultiplier and reduced
// modulo kScrambleModulus (all in 16-bit arithmetic), then decremented, and
// the entry is the low byte of v. 25173 is the classic 16-bit linear
// congruential multiplier; 65521, the largest prime below 2^16, keeps the
// values from collapsing onto a short cycle for almost every key.
const unsigned short kScrambleMultiplier = 25173;
const unsigned short kScrambleModulus = 65521;

// Fills table[256] from key; answers the final running value.
unsigned short BuildScrambleTable(unsigned short key, unsigned char* table);
