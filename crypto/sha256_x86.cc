// SHA-256 compression with the x86 SHA extensions, used where CPUID says the
// CPU has them. Only these functions are compiled for those instructions;
// the rest of the program keeps the default target and runs on any x86 CPU.
#include "crypto/sha256_compress.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

#include <cpuid.h>
#include <immintrin.h>

#define SHA_NI_TARGET __attribute__((target("sha,sse4.1,ssse3")))
// The helpers must be inlined at every optimisation level: a call would pass
// the state through memory.
#define SHA_NI_INLINE inline __attribute__((always_inline, target("sha,sse4.1,ssse3")))

// The 32-bit Windows ABI promises only 4-byte stack alignment; the vector
// registers spilled in 32-bit code need 16.
#if defined(__i386__)
#define SHA_NI_ENTRY __attribute__((force_align_arg_pointer)) SHA_NI_TARGET
#else
#define SHA_NI_ENTRY SHA_NI_TARGET
#endif

namespace {

// The round instruction holds the state as ABEF and CDGH (A in the top
// lane); the state words are A..D and E..H (A in the bottom lane).
SHA_NI_INLINE void ToRoundOrder(__m128i dcba, __m128i hgfe, __m128i& abef, __m128i& cdgh) {
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  abef = _mm_alignr_epi8(cdab, efgh, 8);
  cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
}

SHA_NI_INLINE void FromRoundOrder(__m128i abef, __m128i cdgh, __m128i& dcba, __m128i& hgfe) {
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
}

// Four rounds: the message words plus their constants, two rounds per
// instruction.
SHA_NI_INLINE void FourRounds(__m128i& abef, __m128i& cdgh, __m128i words, std::size_t group) {
  const __m128i wk =
      _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256Round + 4 * group)));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

// The next four message words from the sixteen before them (w0 the oldest).
SHA_NI_INLINE __m128i NextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
  const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
  return _mm_sha256msg2_epu32(partial, w3);
}

// One block, given as its sixteen message words, run into the state.
SHA_NI_INLINE void Block(__m128i& abef, __m128i& cdgh, __m128i w0, __m128i w1, __m128i w2, __m128i w3) {
  const __m128i abef_before = abef, cdgh_before = cdgh;
  FourRounds(abef, cdgh, w0, 0);
  FourRounds(abef, cdgh, w1, 1);
  FourRounds(abef, cdgh, w2, 2);
  FourRounds(abef, cdgh, w3, 3);
  for (std::size_t group = 4; group < 16; group += 4) {
    w0 = NextWords(w0, w1, w2, w3);
    FourRounds(abef, cdgh, w0, group);
    w1 = NextWords(w1, w2, w3, w0);
    FourRounds(abef, cdgh, w1, group + 1);
    w2 = NextWords(w2, w3, w0, w1);
    FourRounds(abef, cdgh, w2, group + 2);
    w3 = NextWords(w3, w0, w1, w2);
    FourRounds(abef, cdgh, w3, group + 3);
  }
  abef = _mm_add_epi32(abef, abef_before);
  cdgh = _mm_add_epi32(cdgh, cdgh_before);
}

SHA_NI_INLINE __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

SHA_NI_INLINE void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Eight words: the first four, then the other four.
SHA_NI_INLINE void Store8(uint32_t* p, __m128i low, __m128i high) {
  Store(p, low);
  Store(p + 4, high);
}

SHA_NI_INLINE void LoadState(const uint32_t state[8], __m128i& abef, __m128i& cdgh) {
  ToRoundOrder(Load(state), Load(state + 4), abef, cdgh);
}

SHA_NI_INLINE void StoreState(uint32_t state[8], __m128i abef, __m128i cdgh) {
  __m128i dcba, hgfe;
  FromRoundOrder(abef, cdgh, dcba, hgfe);
  Store8(state, dcba, hgfe);
}

// Message words `group` * 4 to `group` * 4 + 3 of a block. The message is
// big-endian: the bytes of each word are reversed.
SHA_NI_INLINE __m128i Words(const unsigned char* block, int group) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block) + group), byte_swap);
}

SHA_NI_ENTRY void CompressShaNi(uint32_t state[8], const unsigned char* blocks, std::size_t count) {
  __m128i abef, cdgh;
  LoadState(state, abef, cdgh);
  for (; count > 0; --count, blocks += 64)
    Block(abef, cdgh, Words(blocks, 0), Words(blocks, 1), Words(blocks, 2), Words(blocks, 3));
  StoreState(state, abef, cdgh);
}

// Two blocks of two messages, their rounds in turn: each round instruction
// waits on the one before in its own chain only.
SHA_NI_INLINE void BlockPair(__m128i& a_abef, __m128i& a_cdgh, __m128i a0, __m128i a1, __m128i a2, __m128i a3,
                             __m128i& b_abef, __m128i& b_cdgh, __m128i b0, __m128i b1, __m128i b2,
                             __m128i b3) {
  const __m128i a_abef_before = a_abef, a_cdgh_before = a_cdgh;
  const __m128i b_abef_before = b_abef, b_cdgh_before = b_cdgh;
  FourRounds(a_abef, a_cdgh, a0, 0);
  FourRounds(b_abef, b_cdgh, b0, 0);
  FourRounds(a_abef, a_cdgh, a1, 1);
  FourRounds(b_abef, b_cdgh, b1, 1);
  FourRounds(a_abef, a_cdgh, a2, 2);
  FourRounds(b_abef, b_cdgh, b2, 2);
  FourRounds(a_abef, a_cdgh, a3, 3);
  FourRounds(b_abef, b_cdgh, b3, 3);
  for (std::size_t group = 4; group < 16; group += 4) {
    a0 = NextWords(a0, a1, a2, a3);
    b0 = NextWords(b0, b1, b2, b3);
    FourRounds(a_abef, a_cdgh, a0, group);
    FourRounds(b_abef, b_cdgh, b0, group);
    a1 = NextWords(a1, a2, a3, a0);
    b1 = NextWords(b1, b2, b3, b0);
    FourRounds(a_abef, a_cdgh, a1, group + 1);
    FourRounds(b_abef, b_cdgh, b1, group + 1);
    a2 = NextWords(a2, a3, a0, a1);
    b2 = NextWords(b2, b3, b0, b1);
    FourRounds(a_abef, a_cdgh, a2, group + 2);
    FourRounds(b_abef, b_cdgh, b2, group + 2);
    a3 = NextWords(a3, a0, a1, a2);
    b3 = NextWords(b3, b0, b1, b2);
    FourRounds(a_abef, a_cdgh, a3, group + 3);
    FourRounds(b_abef, b_cdgh, b3, group + 3);
  }
  a_abef = _mm_add_epi32(a_abef, a_abef_before);
  a_cdgh = _mm_add_epi32(a_cdgh, a_cdgh_before);
  b_abef = _mm_add_epi32(b_abef, b_abef_before);
  b_cdgh = _mm_add_epi32(b_cdgh, b_cdgh_before);
}

SHA_NI_ENTRY void CompressPairShaNi(uint32_t a[8], const unsigned char* a_blocks, uint32_t b[8],
                                    const unsigned char* b_blocks, std::size_t count) {
  __m128i a_abef, a_cdgh, b_abef, b_cdgh;
  LoadState(a, a_abef, a_cdgh);
  LoadState(b, b_abef, b_cdgh);
  for (; count > 0; --count, a_blocks += 64, b_blocks += 64)
    BlockPair(a_abef, a_cdgh, Words(a_blocks, 0), Words(a_blocks, 1), Words(a_blocks, 2), Words(a_blocks, 3),
              b_abef, b_cdgh, Words(b_blocks, 0), Words(b_blocks, 1), Words(b_blocks, 2), Words(b_blocks, 3));
  StoreState(a, a_abef, a_cdgh);
  StoreState(b, b_abef, b_cdgh);
}

// Everything stays in registers: the digest of one hash is the first eight
// message words of the next, the other eight are the fixed padding.
SHA_NI_ENTRY void Pbkdf2RoundsShaNi(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8],
                                    uint32_t sum[8], uint32_t rounds) {
  __m128i inner_abef, inner_cdgh, outer_abef, outer_cdgh;
  LoadState(inner, inner_abef, inner_cdgh);
  LoadState(outer, outer_abef, outer_cdgh);
  const __m128i pad_low = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
  const __m128i pad_high = _mm_set_epi32(static_cast<int>(kSha256Pbkdf2RoundBits), 0, 0, 0);
  __m128i u_low = Load(u), u_high = Load(u + 4);
  __m128i sum_low = Load(sum), sum_high = Load(sum + 4);
  for (; rounds > 0; --rounds) {
    __m128i abef = inner_abef, cdgh = inner_cdgh;
    Block(abef, cdgh, u_low, u_high, pad_low, pad_high);
    FromRoundOrder(abef, cdgh, u_low, u_high);
    abef = outer_abef;
    cdgh = outer_cdgh;
    Block(abef, cdgh, u_low, u_high, pad_low, pad_high);
    FromRoundOrder(abef, cdgh, u_low, u_high);
    sum_low = _mm_xor_si128(sum_low, u_low);
    sum_high = _mm_xor_si128(sum_high, u_high);
  }
  Store8(u, u_low, u_high);
  Store8(sum, sum_low, sum_high);
}

// Two derivations' rounds, each hash of one beside the same hash of the
// other.
SHA_NI_ENTRY void Pbkdf2RoundsPairShaNi(const uint32_t inner[8], const uint32_t outer[8], uint32_t u_a[8],
                                        uint32_t sum_a[8], uint32_t u_b[8], uint32_t sum_b[8],
                                        uint32_t rounds) {
  __m128i inner_abef, inner_cdgh, outer_abef, outer_cdgh;
  LoadState(inner, inner_abef, inner_cdgh);
  LoadState(outer, outer_abef, outer_cdgh);
  const __m128i pad_low = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
  const __m128i pad_high = _mm_set_epi32(static_cast<int>(kSha256Pbkdf2RoundBits), 0, 0, 0);
  __m128i a_low = Load(u_a), a_high = Load(u_a + 4), b_low = Load(u_b), b_high = Load(u_b + 4);
  __m128i a_sum_low = Load(sum_a), a_sum_high = Load(sum_a + 4);
  __m128i b_sum_low = Load(sum_b), b_sum_high = Load(sum_b + 4);
  for (; rounds > 0; --rounds) {
    __m128i a_abef = inner_abef, a_cdgh = inner_cdgh, b_abef = inner_abef, b_cdgh = inner_cdgh;
    BlockPair(a_abef, a_cdgh, a_low, a_high, pad_low, pad_high, b_abef, b_cdgh, b_low, b_high, pad_low,
              pad_high);
    FromRoundOrder(a_abef, a_cdgh, a_low, a_high);
    FromRoundOrder(b_abef, b_cdgh, b_low, b_high);
    a_abef = b_abef = outer_abef;
    a_cdgh = b_cdgh = outer_cdgh;
    BlockPair(a_abef, a_cdgh, a_low, a_high, pad_low, pad_high, b_abef, b_cdgh, b_low, b_high, pad_low,
              pad_high);
    FromRoundOrder(a_abef, a_cdgh, a_low, a_high);
    FromRoundOrder(b_abef, b_cdgh, b_low, b_high);
    a_sum_low = _mm_xor_si128(a_sum_low, a_low);
    a_sum_high = _mm_xor_si128(a_sum_high, a_high);
    b_sum_low = _mm_xor_si128(b_sum_low, b_low);
    b_sum_high = _mm_xor_si128(b_sum_high, b_high);
  }
  Store8(u_a, a_low, a_high);
  Store8(u_b, b_low, b_high);
  Store8(sum_a, a_sum_low, a_sum_high);
  Store8(sum_b, b_sum_low, b_sum_high);
}

const Sha256Kernel kShaNi = {CompressShaNi, CompressPairShaNi, Pbkdf2RoundsShaNi, Pbkdf2RoundsPairShaNi};

}  // namespace

const Sha256Kernel* Sha256HardwareKernel() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return nullptr;
  const bool ssse3 = (ecx & (1u << 9)) != 0, sse41 = (ecx & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return nullptr;
  const bool sha = (ebx & (1u << 29)) != 0;
  return ssse3 && sse41 && sha ? &kShaNi : nullptr;
}

#else

const Sha256Kernel* Sha256HardwareKernel() { return nullptr; }

#endif
