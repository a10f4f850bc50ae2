/*
 * Computes SHA-256 and builds HMAC and PBKDF2 on top of it. Sha256 gathers input into 64-byte
 * blocks and hands them to the kernel that Kernel() picks: the CPU's own form where there is one,
 * otherwise the portable functions here. HmacSha256 keeps two hashes that have already taken the
 * padded key. PBKDF2 makes its first round through HmacSha256 and the remaining rounds through the
 * kernel, starting from saved pad states so that the key is not hashed again each round. The
 * kernel choice is shared by all callers through one atomic switch.
 */
#include "crypto/sha256.h"

#include <atomic>
#include <cstring>

#include "crypto/sha256_compress.h"

// Entry i belongs to round i, so the order is part of the algorithm.
const uint32_t kSha256Round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

namespace {

// The standard starting state. Reset uses it, and so does Pbkdf2Pads, which builds its states
// without a Sha256 object.
const uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t Big32(const unsigned char* p) {
  // Each byte is widened before its shift; a plain byte would be promoted to signed int, and 0x80
  // or more shifted by 24 would not fit. Bytes 01 02 03 04 give 0x01020304.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void PutBig32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

inline void PutDigest(unsigned char out[SHA256_SIZE], const uint32_t state[8]) {
  for (std::size_t i = 0; i < 8; ++i) PutBig32(out + 4 * i, state[i]);
}

// One round; the caller names the eight working words in rotated order, so
// no words are moved between rounds.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                  uint32_t& h, uint32_t k_plus_w) {
  // The term g ^ (e & (f ^ g)) takes the bit of f where e has a 1 and the bit of g where it has a
  // 0. The old h is used up here, before the last line overwrites it.
  const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + (g ^ (e & (f ^ g))) + k_plus_w;
  d += t1;
  // The last term is the majority of a, b and c, bit by bit.
  h = t1 + (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) | (c & (a | b)));
}

// The message word sixteen on from w[i & 15], put in its place: the
// schedule is kept as a ring of the last sixteen words.
inline uint32_t NextWord(uint32_t w[16], int i) {
  // For word t in slot t & 15, the offsets 1, 14 and 9 reach words t-15, t-2 and t-7, and the slot
  // itself still holds t-16. Word 16, for example, is made from slots 1, 14, 9 and 0.
  const uint32_t w15 = w[(i + 1) & 15], w2 = w[(i + 14) & 15];
  const uint32_t s0 = Rotr(w15, 7) ^ Rotr(w15, 18) ^ (w15 >> 3);
  const uint32_t s1 = Rotr(w2, 17) ^ Rotr(w2, 19) ^ (w2 >> 10);
  // The sum replaces the oldest word, so the calls must run in rising order of i, once for each
  // word.
  return w[i & 15] += s0 + w[(i + 9) & 15] + s1;
}

// One block, given as its sixteen message words, run into the state.
inline void CompressWords(uint32_t state[8], const uint32_t words[16]) {
  // A working copy, because the schedule overwrites its words; Pbkdf2RoundsPortable relies on its
  // block keeping the padding from round to round.
  uint32_t w[16];
  std::memcpy(w, words, sizeof w);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  // Each call shifts the names by one place, so after eight calls they are back where they began.
  // The first sixteen rounds use the message words as they are.
  Round(a, b, c, d, e, f, g, h, kSha256Round[0] + w[0]);
  Round(h, a, b, c, d, e, f, g, kSha256Round[1] + w[1]);
  Round(g, h, a, b, c, d, e, f, kSha256Round[2] + w[2]);
  Round(f, g, h, a, b, c, d, e, kSha256Round[3] + w[3]);
  Round(e, f, g, h, a, b, c, d, kSha256Round[4] + w[4]);
  Round(d, e, f, g, h, a, b, c, kSha256Round[5] + w[5]);
  Round(c, d, e, f, g, h, a, b, kSha256Round[6] + w[6]);
  Round(b, c, d, e, f, g, h, a, kSha256Round[7] + w[7]);
  Round(a, b, c, d, e, f, g, h, kSha256Round[8] + w[8]);
  Round(h, a, b, c, d, e, f, g, kSha256Round[9] + w[9]);
  Round(g, h, a, b, c, d, e, f, kSha256Round[10] + w[10]);
  Round(f, g, h, a, b, c, d, e, kSha256Round[11] + w[11]);
  Round(e, f, g, h, a, b, c, d, kSha256Round[12] + w[12]);
  Round(d, e, f, g, h, a, b, c, kSha256Round[13] + w[13]);
  Round(c, d, e, f, g, h, a, b, kSha256Round[14] + w[14]);
  Round(b, c, d, e, f, g, h, a, kSha256Round[15] + w[15]);
  // i is a multiple of 16, so slots 0 to 15 match words i to i + 15.
  for (int i = 16; i < 64; i += 16) {
    Round(a, b, c, d, e, f, g, h, kSha256Round[i] + NextWord(w, 0));
    Round(h, a, b, c, d, e, f, g, kSha256Round[i + 1] + NextWord(w, 1));
    Round(g, h, a, b, c, d, e, f, kSha256Round[i + 2] + NextWord(w, 2));
    Round(f, g, h, a, b, c, d, e, kSha256Round[i + 3] + NextWord(w, 3));
    Round(e, f, g, h, a, b, c, d, kSha256Round[i + 4] + NextWord(w, 4));
    Round(d, e, f, g, h, a, b, c, kSha256Round[i + 5] + NextWord(w, 5));
    Round(c, d, e, f, g, h, a, b, kSha256Round[i + 6] + NextWord(w, 6));
    Round(b, c, d, e, f, g, h, a, kSha256Round[i + 7] + NextWord(w, 7));
    Round(a, b, c, d, e, f, g, h, kSha256Round[i + 8] + NextWord(w, 8));
    Round(h, a, b, c, d, e, f, g, kSha256Round[i + 9] + NextWord(w, 9));
    Round(g, h, a, b, c, d, e, f, kSha256Round[i + 10] + NextWord(w, 10));
    Round(f, g, h, a, b, c, d, e, kSha256Round[i + 11] + NextWord(w, 11));
    Round(e, f, g, h, a, b, c, d, kSha256Round[i + 12] + NextWord(w, 12));
    Round(d, e, f, g, h, a, b, c, kSha256Round[i + 13] + NextWord(w, 13));
    Round(c, d, e, f, g, h, a, b, kSha256Round[i + 14] + NextWord(w, 14));
    Round(b, c, d, e, f, g, h, a, kSha256Round[i + 15] + NextWord(w, 15));
  }
  // 64 rounds are eight full turns of the names, so a to h line up with state[0] to state[7]
  // again. Adding the old state chains this block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

void CompressPortable(uint32_t state[8], const unsigned char* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += SHA256_BLOCK) {
    uint32_t w[16];
    for (std::size_t i = 0; i < 16; ++i) w[i] = Big32(blocks + 4 * i);
    CompressWords(state, w);
  }
}

void CompressPairPortable(uint32_t a[8], const unsigned char* a_blocks, uint32_t b[8],
                          const unsigned char* b_blocks, std::size_t count) {
  // One after the other gives the same states as side by side, since the two hashes share nothing.
  CompressPortable(a, a_blocks, count);
  CompressPortable(b, b_blocks, count);
}

// Works on message words throughout: the digest of one hash is the first
// eight words of the next block, the other eight are the padding.
void Pbkdf2RoundsPortable(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8], uint32_t sum[8],
                          uint32_t rounds) {
  // Words 0 to 7 take a digest in each half round; the padding behind them is the same for both
  // hashes and is set once. The length must count the 64-byte pad block as well as the 32-byte
  // digest: (64 + 32) * 8 = 768 bits.
  uint32_t block[16] = {0};
  block[8] = 0x80000000u;
  block[15] = kSha256Pbkdf2RoundBits;
  for (; rounds > 0; --rounds) {
    // u has to be saved into the block before it is overwritten with the pad state. The first half
    // gives the inner digest, the second hashes that from the outer state, and u ends as the next
    // HMAC value.
    std::memcpy(block, u, 8 * sizeof *u);
    std::memcpy(u, inner, 8 * sizeof *u);
    CompressWords(u, block);
    std::memcpy(block, u, 8 * sizeof *u);
    std::memcpy(u, outer, 8 * sizeof *u);
    CompressWords(u, block);
    // The derived block is the XOR of the HMAC values of all rounds; the caller has put the first
    // one into sum already. With rounds 0, u and sum stay unchanged.
    for (std::size_t i = 0; i < 8; ++i) sum[i] ^= u[i];
  }
}

void Pbkdf2RoundsPairPortable(const uint32_t inner[8], const uint32_t outer[8], uint32_t u_a[8],
                              uint32_t sum_a[8], uint32_t u_b[8], uint32_t sum_b[8], uint32_t rounds) {
  Pbkdf2RoundsPortable(inner, outer, u_a, sum_a, rounds);
  Pbkdf2RoundsPortable(inner, outer, u_b, sum_b, rounds);
}

// Filled by position, so the order must follow the fields of Sha256Kernel.
const Sha256Kernel kPortable = {CompressPortable, CompressPairPortable, Pbkdf2RoundsPortable,
                                Pbkdf2RoundsPairPortable};

// Relaxed order is enough: the flag guards no other data, and either kernel gives the same result.
std::atomic<bool> use_portable{false};

// The CPU's forms are looked up once; the switch for tests is read on every
// call.
const Sha256Kernel& Kernel() {
  static const Sha256Kernel* const hardware = Sha256HardwareKernel();
  // Without a hardware kernel the switch has no effect and the portable one is used.
  return hardware && !use_portable.load(std::memory_order_relaxed) ? *hardware : kPortable;
}

// The HMAC key block: the key itself, or its digest when longer than a
// block, padded with zeros.
void KeyBlock(const void* key, std::size_t key_len, unsigned char k[SHA256_BLOCK]) {
  // A 20-byte key is followed by 44 zeros, a key of exactly 64 bytes fills the block, and a
  // 65-byte key becomes its 32-byte digest and 32 zeros.
  std::memset(k, 0, SHA256_BLOCK);
  if (key_len > SHA256_BLOCK) {
    Sha256 h;
    h.Update(key, key_len);
    h.Final(k);
  } else if (key_len > 0) {
    std::memcpy(k, key, key_len);
  }
}

void XorBlock(const unsigned char k[SHA256_BLOCK], unsigned char pad, unsigned char out[SHA256_BLOCK]) {
  for (unsigned i = 0; i < SHA256_BLOCK; ++i) out[i] = static_cast<unsigned char>(k[i] ^ pad);
}

// The two pad bytes fixed by HMAC; another value would give MACs that no other implementation
// matches.
const unsigned char kInnerPad = 0x36, kOuterPad = 0x5c;

}  // namespace

bool Sha256HardwareAvailable() {
  static const bool available = Sha256HardwareKernel() != nullptr;
  return available;
}

// Takes effect at the next Kernel() call; a derivation already holding its kernel finishes its
// rounds with that one.
void Sha256UsePortable(bool portable) { use_portable.store(portable, std::memory_order_relaxed); }

void Sha256::Reset() {
  std::memcpy(state_, kStart, sizeof state_);
  length_ = 0;
  // buffer_ needs no clearing, as only its first used_ bytes count.
  used_ = 0;
}

// Fills a started block first, then compresses whole blocks straight from the caller's data, then
// keeps the tail. With used_ 10 and n 200, 54 bytes complete the block, two blocks take 128 and 18
// stay in buffer_. On return used_ is below 64, which Final relies on to have room for its 0x80.
void Sha256::Update(const void* data, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  length_ += n;
  const auto compress = Kernel().compress;
  if (used_ > 0) {
    const std::size_t take = n < SHA256_BLOCK - used_ ? n : SHA256_BLOCK - used_;
    std::memcpy(buffer_ + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
    // Everything fitted into the unfinished block. Going on would set used_ to the remaining n,
    // which is 0, and lose the buffered bytes.
    if (used_ < SHA256_BLOCK) return;
    compress(state_, buffer_, 1);
    used_ = 0;
  }
  const std::size_t whole = n / SHA256_BLOCK;
  if (whole > 0) compress(state_, p, whole);
  p += whole * SHA256_BLOCK;
  n -= whole * SHA256_BLOCK;
  if (n > 0) std::memcpy(buffer_, p, n);
  used_ = n;
}

void Sha256::UpdateBlocksPair(Sha256& a, const void* a_data, Sha256& b, const void* b_data,
                              std::size_t blocks) {
  if (blocks == 0) return;
  const std::size_t n = blocks * SHA256_BLOCK;
  if (a.used_ > 0 || b.used_ > 0) {
    // Not at a block's start: one at a time.
    a.Update(a_data, n);
    b.Update(b_data, n);
    return;
  }
  Kernel().compress_pair(a.state_, static_cast<const unsigned char*>(a_data), b.state_,
                         static_cast<const unsigned char*>(b_data), blocks);
  // Whole blocks leave nothing over, so used_ stays 0 in both and only the lengths need to follow.
  a.length_ += n;
  b.length_ += n;
}

void Sha256::Final(unsigned char out[SHA256_SIZE]) {
  const auto compress = Kernel().compress;
  // Taken from the bytes given to Update; the padding below goes straight into buffer_ and is not
  // counted.
  const uint64_t bits = length_ * 8;
  // 0x80, zeros, and the message's length in bits in the last 8 bytes; a
  // second block when the length does not fit after the message's tail.
  buffer_[used_++] = 0x80;
  // A tail of 55 bytes makes used_ 56 and the length still fits; a tail of 56 makes it 57, so this
  // block is filled with zeros and the length goes into another.
  if (used_ > SHA256_BLOCK - 8) {
    std::memset(buffer_ + used_, 0, SHA256_BLOCK - used_);
    compress(state_, buffer_, 1);
    used_ = 0;
  }
  std::memset(buffer_ + used_, 0, SHA256_BLOCK - 8 - used_);
  for (int i = 0; i < 8; ++i)
    buffer_[SHA256_BLOCK - 8 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  compress(state_, buffer_, 1);
  used_ = 0;
  PutDigest(out, state_);
}

HmacSha256::HmacSha256(const void* key, std::size_t key_len) {
  unsigned char k[SHA256_BLOCK], pad[SHA256_BLOCK];
  KeyBlock(key, key_len, k);
  XorBlock(k, kInnerPad, pad);
  // The pad is exactly one block, so it is compressed at once and the message starts on a block
  // boundary.
  inner_.Update(pad, SHA256_BLOCK);
  XorBlock(k, kOuterPad, pad);
  outer_.Update(pad, SHA256_BLOCK);
}

void HmacSha256::Final(unsigned char out[SHA256_SIZE]) {
  unsigned char inner[SHA256_SIZE];
  inner_.Final(inner);
  // The MAC is the outer hash over its key block and the inner digest. Both hashes are finished by
  // this, so the object cannot give a second MAC.
  outer_.Update(inner, SHA256_SIZE);
  outer_.Final(out);
}

namespace {

// The states after the inner and the outer key block, the same in every
// round of a derivation under the password.
struct Pbkdf2Pads {
  Pbkdf2Pads(const void* password, std::size_t password_len) : keyed(password, password_len) {
    unsigned char k[SHA256_BLOCK], pad[SHA256_BLOCK];
    KeyBlock(password, password_len, k);
    // The same two key blocks that keyed takes, but as bare state words, the form the kernel's
    // round loops start from.
    std::memcpy(inner, kStart, sizeof inner);
    XorBlock(k, kInnerPad, pad);
    Kernel().compress(inner, pad, 1);
    std::memcpy(outer, kStart, sizeof outer);
    XorBlock(k, kOuterPad, pad);
    Kernel().compress(outer, pad, 1);
  }
  // U1 = HMAC(password, salt || index), through the general code, as state
  // words into u and sum.
  void First(const void* salt, std::size_t salt_len, uint32_t index, uint32_t u[8], uint32_t sum[8]) const {
    unsigned char index_bytes[4];
    PutBig32(index_bytes, index);
    // Copying the keyed object saves hashing both key blocks again for each output block.
    HmacSha256 first = keyed;
    first.Update(salt, salt_len);
    first.Update(index_bytes, 4);
    unsigned char t[SHA256_SIZE];
    first.Final(t);
    // u is the input of the next round and sum the running XOR; after one round they are equal.
    for (std::size_t i = 0; i < 8; ++i) u[i] = sum[i] = Big32(t + 4 * i);
  }
  uint32_t inner[8], outer[8];
  const HmacSha256 keyed;
};

}  // namespace

void Pbkdf2HmacSha256(const void* password, std::size_t password_len, const void* salt, std::size_t salt_len,
                      uint32_t iterations, unsigned char* out, std::size_t out_len) {
  // Zero counts as one round; otherwise iterations - 1 below would wrap round to 4294967295.
  if (iterations == 0) iterations = 1;
  const Sha256Kernel& kernel = Kernel();
  const Pbkdf2Pads pads(password, password_len);
  const uint32_t* const inner = pads.inner;
  const uint32_t* const outer = pads.outer;
  // Output blocks are numbered from 1. With out_len 0 the loop does not run and out is left alone.
  for (uint32_t index = 1; out_len > 0; ++index) {
    uint32_t u[8], sum[8];
    pads.First(salt, salt_len, index, u, sum);
    unsigned char t[SHA256_SIZE];
    // First has already made round one, hence one fewer here.
    kernel.pbkdf2_rounds(inner, outer, u, sum, iterations - 1);
    PutDigest(t, sum);
    // The last block may be cut: 40 bytes take 32 from block 1 and 8 from block 2.
    const std::size_t take = out_len < SHA256_SIZE ? out_len : SHA256_SIZE;
    std::memcpy(out, t, take);
    out += take;
    out_len -= take;
  }
}

void Pbkdf2HmacSha256Two(const void* password, std::size_t password_len, const Pbkdf2Job& a,
                         const Pbkdf2Job& b) {
  const Sha256Kernel& kernel = Kernel();
  const Pbkdf2Pads pads(password, password_len);
  uint32_t u_a[8], sum_a[8], u_b[8], sum_b[8];
  // Each job wants 32 bytes, one digest, so block index 1 is enough.
  pads.First(a.salt, a.salt_len, 1, u_a, sum_a);
  pads.First(b.salt, b.salt_len, 1, u_b, sum_b);
  // Keeps an iteration count of 0 from wrapping, so it acts as 1 just as in Pbkdf2HmacSha256.
  const uint32_t rounds_a = a.iterations > 0 ? a.iterations - 1 : 0;
  const uint32_t rounds_b = b.iterations > 0 ? b.iterations - 1 : 0;
  // Side by side as far as both go, the rest of the longer alone.
  const uint32_t both = rounds_a < rounds_b ? rounds_a : rounds_b;
  kernel.pbkdf2_rounds_pair(pads.inner, pads.outer, u_a, sum_a, u_b, sum_b, both);
  // With 1000 and 600 iterations, 599 rounds run as a pair, then a runs 400 more and b none.
  kernel.pbkdf2_rounds(pads.inner, pads.outer, u_a, sum_a, rounds_a - both);
  kernel.pbkdf2_rounds(pads.inner, pads.outer, u_b, sum_b, rounds_b - both);
  PutDigest(a.out, sum_a);
  PutDigest(b.out, sum_b);
}
