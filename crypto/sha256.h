// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256, written here because the
// Windows builds have no crypto library; they key and check the
// authentication block of the fingerprint database.
#pragma once

#include <cstddef>
#include <cstdint>

const unsigned SHA256_SIZE = 32;
const unsigned SHA256_BLOCK = 64;

class Sha256 {
 public:
  Sha256() { Reset(); }
  void Reset();
  void Update(const void* data, std::size_t n);
  // a.Update(a_data, n) and b.Update(b_data, n) for n = blocks * 64 bytes,
  // the two hashed side by side, which on CPUs with SHA instructions takes
  // little more time than one of them alone. a and b are distinct.
  static void UpdateBlocksPair(Sha256& a, const void* a_data, Sha256& b, const void* b_data,
                               std::size_t blocks);
  // The digest of everything given since the last Reset; the object must be
  // Reset before it is used again.
  void Final(unsigned char out[SHA256_SIZE]);

 private:
  uint32_t state_[8];
  uint64_t length_;  // bytes given
  unsigned char buffer_[SHA256_BLOCK];
  std::size_t used_;
};

// HMAC-SHA-256 with a key of any length; the message is given in parts.
class HmacSha256 {
 public:
  HmacSha256(const void* key, std::size_t key_len);
  void Update(const void* data, std::size_t n) { inner_.Update(data, n); }
  // The MAC of everything given; called once.
  void Final(unsigned char out[SHA256_SIZE]);

 private:
  // Both have taken their key block already.
  Sha256 inner_;
  Sha256 outer_;
};

// PBKDF2 (RFC 8018) with HMAC-SHA-256: out_len bytes from the password and
// salt after `iterations` rounds (at least 1).
void Pbkdf2HmacSha256(const void* password, std::size_t password_len, const void* salt, std::size_t salt_len,
                      uint32_t iterations, unsigned char* out, std::size_t out_len);
// Two derivations of 32 bytes under one password, each with its own salt and
// rounds, made side by side: on CPUs with SHA instructions in little more
// time than one of them alone. Each out is what Pbkdf2HmacSha256 gives.
struct Pbkdf2Job {
  const void* salt;
  std::size_t salt_len;
  uint32_t iterations;  // at least 1
  unsigned char* out;   // SHA256_SIZE bytes
};
void Pbkdf2HmacSha256Two(const void* password, std::size_t password_len, const Pbkdf2Job& a,
                         const Pbkdf2Job& b);

// For tests and benchmarks: whether this CPU has SHA instructions (they are
// used wherever it has), and a switch that makes the code from then on use
// the portable compression instead (true) or the CPU's instructions again
// (false). The results are the same either way.
bool Sha256HardwareAvailable();
void Sha256UsePortable(bool portable);
