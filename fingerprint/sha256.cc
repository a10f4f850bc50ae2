/*
 * Computes SHA-256 digests and builds HMAC and PBKDF2 on them. Update sends full 64-byte blocks to
 * Block, which folds them into state_, while a remainder waits in buffer_ with used_ as its
 * length. Final pads through that same Update and so uses the object up: Reset must come before
 * another message. An HMAC object absorbs its inner key block when constructed, and PBKDF2 copies
 * one such keyed object for its rounds.
 */
#include "fingerprint/sha256.h"

#include <cstring>

namespace {

const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Widened before shifting, since a byte promotes to int and 0x80 << 24 would not fit in it.
inline uint32_t Big32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void PutBig32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace

void Sha256::Reset() {
  static const uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(state_, kStart, sizeof state_);
  length_ = 0;
  used_ = 0;
}

void Sha256::Block(const unsigned char* p) {
  uint32_t w[64];
  for (std::size_t i = 0; i < 16; ++i) w[i] = Big32(p + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Shifted from h down to a so that each variable takes its neighbour's old value; t1 and t2
    // need the values from before the shift.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

// With 60 bytes waiting and 100 given, 4 complete the buffer, 64 are hashed straight from the
// input and the last 32 are kept.
void Sha256::Update(const void* data, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  length_ += n;
  if (used_ > 0) {
    const std::size_t take = n < SHA256_BLOCK - used_ ? n : SHA256_BLOCK - used_;
    std::memcpy(buffer_ + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
    // The input is all in the buffer by now; going on would set used_ to 0 below and lose it.
    if (used_ < SHA256_BLOCK) return;
    Block(buffer_);
    used_ = 0;
  }
  for (; n >= SHA256_BLOCK; p += SHA256_BLOCK, n -= SHA256_BLOCK) Block(p);
  std::memcpy(buffer_, p, n);
  used_ = n;
}

void Sha256::Final(unsigned char out[SHA256_SIZE]) {
  // Taken before the padding, because Update adds the pad bytes to length_ too.
  const uint64_t bits = length_ * 8;
  unsigned char pad[SHA256_BLOCK * 2] = {0x80};
  // Leaves 8 bytes at the block's end for the length: 3 bytes waiting get 53 of padding, but 56
  // get 64 and spill into a second block. The result is at least 1, so the 0x80 marker goes in
  // even at 55.
  const std::size_t pad_len = (used_ < 56 ? 56 : 120) - used_;
  unsigned char tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Update(pad, pad_len);
  Update(tail, 8);
  for (std::size_t i = 0; i < 8; ++i) PutBig32(out + 4 * i, state_[i]);
}

HmacSha256::HmacSha256(const void* key, std::size_t key_len) {
  unsigned char k[SHA256_BLOCK] = {0};
  // A key of exactly 64 bytes is used as it stands; a longer one becomes its 32-byte digest, with
  // zeros after it.
  if (key_len > SHA256_BLOCK) {
    Sha256 h;
    h.Update(key, key_len);
    h.Final(k);
  } else if (key_len > 0) {
    std::memcpy(k, key, key_len);
  }
  unsigned char inner_key[SHA256_BLOCK];
  for (unsigned i = 0; i < SHA256_BLOCK; ++i) {
    inner_key[i] = static_cast<unsigned char>(k[i] ^ 0x36);
    outer_key_[i] = static_cast<unsigned char>(k[i] ^ 0x5c);
  }
  inner_.Update(inner_key, SHA256_BLOCK);
}

void HmacSha256::Final(unsigned char out[SHA256_SIZE]) {
  unsigned char inner[SHA256_SIZE];
  inner_.Final(inner);
  Sha256 outer;
  outer.Update(outer_key_, SHA256_BLOCK);
  outer.Update(inner, SHA256_SIZE);
  outer.Final(out);
}

void Pbkdf2HmacSha256(const void* password, std::size_t password_len, const void* salt, std::size_t salt_len,
                      uint32_t iterations, unsigned char* out, std::size_t out_len) {
  if (iterations == 0) iterations = 1;
  // The keyed state after the inner and outer key blocks is the same for
  // every round: made once and copied, which halves the work per round.
  const HmacSha256 keyed(password, password_len);
  // Output blocks are numbered from 1; 70 bytes take two whole 32-byte blocks and 6 bytes of a
  // third.
  for (uint32_t block = 1; out_len > 0; ++block) {
    unsigned char index[4];
    PutBig32(index, block);
    HmacSha256 first = keyed;
    first.Update(salt, salt_len);
    first.Update(index, 4);
    unsigned char u[SHA256_SIZE], t[SHA256_SIZE];
    first.Final(u);
    std::memcpy(t, u, SHA256_SIZE);
    for (uint32_t i = 1; i < iterations; ++i) {
      HmacSha256 round = keyed;
      round.Update(u, SHA256_SIZE);
      round.Final(u);
      for (unsigned j = 0; j < SHA256_SIZE; ++j) t[j] ^= u[j];
    }
    const std::size_t take = out_len < SHA256_SIZE ? out_len : SHA256_SIZE;
    std::memcpy(out, t, take);
    out += take;
    out_len -= take;
  }
}
