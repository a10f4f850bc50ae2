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
  // PBKDF2's later rounds, `rounds` of them: u (a digest as state words)
  // becomes the HMAC of u each time and is XORed into sum. inner and outer
  // are the states after the HMAC key blocks. Each round is two
  // compressions of a block holding u and padding that never changes.
  void (*pbkdf2_rounds)(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8], uint32_t sum[8],
                        uint32_t rounds);
};

// The forms with this CPU's SHA instructions, or null where the CPU (or the
// compiler the program was built with) has none.
const Sha256Kernel* Sha256HardwareKernel();
