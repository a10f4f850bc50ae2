// The SHA-256 compression in its forms: the portable one in sha256.cc and
// those that use a CPU's own SHA instructions, chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint32_t kSha256Round[64];

// The message length in bits of one PBKDF2 round's hash: a key block and a
// 32-byte digest.
const uint32_t kSha256Pbkdf2RoundBits = (64 + 32) * 8;

struct Sha256Kernel {
  // Runs `count` consecutive 64-byte blocks into the eight state words.
  void (*compress)(uint32_t state[8], const unsigned char* blocks, std::size_t count);
  // The same for two messages at once, `count` blocks of each: a and b
  // into their own states. Where the round instructions wait on the round
  // before, the two chains fill each other's gaps.
  void (*compress_pair)(uint32_t a[8], const unsigned char* a_blocks, uint32_t b[8],
                        const unsigned char* b_blocks, std::size_t count);
  // PBKDF2's later rounds, `rounds` of them: u (a digest as state words)
  // becomes the HMAC of u each time and is XORed into sum. inner and outer
  // are the states after the HMAC key blocks. Each round is two
  // compressions of a block holding u and padding that never changes.
  void (*pbkdf2_rounds)(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8], uint32_t sum[8],
                        uint32_t rounds);
  // The same for two derivations under one password at once.
  void (*pbkdf2_rounds_pair)(const uint32_t inner[8], const uint32_t outer[8], uint32_t u_a[8],
                             uint32_t sum_a[8], uint32_t u_b[8], uint32_t sum_b[8], uint32_t rounds);
};

// The forms with this CPU's SHA instructions, or null where the CPU (or the
// compiler the program was built with) has none.
const Sha256Kernel* Sha256HardwareKernel();
