/*
 * Checks the DES functions against fixed key, plaintext and ciphertext triples in both directions,
 * and checks that key parity is ignored and that bytes and words convert in big-endian order.
 * Where libcrypto is built in, random keys and blocks are also compared with its single DES. The
 * fixed triples go through des(), the random ones through a schedule from DesSetKey, so both ways
 * of calling are covered.
 */
#include "crypto/des.h"

#include <gtest/gtest.h>

#include <random>

// The reference DES of the tests: libcrypto's legacy single-DES calls,
// where the build has libcrypto (not in the Windows builds, which keep the
// known answers).
#if SENTRINE_HAVE_LIBCRYPTO
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#endif

namespace {

struct KnownAnswer {
  // Names the row in a failure message, since one test runs through the whole table.
  const char* what;
  uint64_t key, plain, cipher;
};

// Known answers from the DES validation tables (variable plaintext, inverse
// permutation, variable key, permutation and substitution tests) and the
// textbook example.
const KnownAnswer kKnownAnswers[] = {
    {"textbook", 0x133457799BBCDFF1ull, 0x0123456789ABCDEFull, 0x85E813540F0AB405ull},
    {"text block", 0x0123456789ABCDEFull, 0x4E6F772069732074ull, 0x3FA40E8A984D4815ull},
    {"variable plaintext 1", 0x0101010101010101ull, 0x8000000000000000ull, 0x95F8A5E5DD31D900ull},
    {"variable plaintext 2", 0x0101010101010101ull, 0x4000000000000000ull, 0xDD7F121CA5015619ull},
    {"variable plaintext 3", 0x0101010101010101ull, 0x2000000000000000ull, 0x2E8653104F3834EAull},
    {"variable plaintext 4", 0x0101010101010101ull, 0x1000000000000000ull, 0x4BD388FF6CD81D4Full},
    {"variable plaintext 64", 0x0101010101010101ull, 0x0000000000000001ull, 0x166B40B44ABA4BD6ull},
    {"variable key 1", 0x8001010101010101ull, 0, 0x95A8D72813DAA94Dull},
    {"variable key 2", 0x4001010101010101ull, 0, 0x0EEC1487DD8C26D5ull},
    {"variable key 3", 0x2001010101010101ull, 0, 0x7AD16FFB79C45926ull},
    {"variable key 50", 0x0101010101010180ull, 0, 0x9CC62DF43B6EED74ull},
    {"variable key 56", 0x0101010101010102ull, 0, 0x869EFD7F9F265A09ull},
    {"permutation 1", 0x1046913489980131ull, 0, 0x88D55E54F54C97B4ull},
    {"permutation 2", 0x1007103489988020ull, 0, 0x0C0CC00C83EA48FDull},
    {"substitution 1", 0x7CA110454A1A6E57ull, 0x01A1D6D039776742ull, 0x690F5B0D9A26939Bull},
    {"substitution 2", 0x0131D9619DC1376Eull, 0x5CD54CA83DEF57DAull, 0x7A389D10354BD271ull},
    {"substitution 3", 0x07A1133E4A0B2686ull, 0x0248D43806F67172ull, 0x868EBB51CAB4599Aull},
    {"zero result", 0x0E329232EA6D0D73ull, 0x8787878787878787ull, 0x0000000000000000ull},
};

TEST(Des, KnownAnswersEncryptAndDecrypt) {
  for (const KnownAnswer& v : kKnownAnswers) {
    SCOPED_TRACE(v.what);
    uint64_t out = 0;
    des(v.plain, v.key, &out, 1);
    EXPECT_EQ(v.cipher, out);
    // Decrypting the table's cipher rather than the computed one keeps the two directions
    // independent: a wrong encryption cannot hide or cause a failure here.
    des(v.cipher, v.key, &out, 0);
    EXPECT_EQ(v.plain, out);
  }
}

TEST(Des, ParityBitsOfTheKeyDoNotCount) {
  const KnownAnswer& v = kKnownAnswers[0];
  uint64_t out = 0;
  // Flips the lowest bit of each key byte, the parity bit: 0x13 becomes 0x12, 0x34 becomes 0x35.
  // The cipher must stay the same.
  des(v.plain, v.key ^ 0x0101010101010101ull, &out, 1);
  EXPECT_EQ(v.cipher, out);
}

TEST(Des, BytesMapToTheWordMostSignificantFirst) {
  // Eight different bytes, so a swapped or reversed order shows up in either conversion.
  const unsigned char bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(0x0123456789ABCDEFull, DesLoad(bytes));
  unsigned char back[8] = {};
  DesStore(0x0123456789ABCDEFull, back);
  EXPECT_EQ(0, memcmp(bytes, back, 8));
}

#if SENTRINE_HAVE_LIBCRYPTO
uint64_t ReferenceEncrypt(uint64_t key, uint64_t plain) {
  unsigned char k[8], p[8], c[8];
  DesStore(key, k);
  DesStore(plain, p);
  DES_key_schedule schedule;
  // The unchecked call takes keys with wrong parity or weak keys, which random 64-bit values can
  // be; a checking call would refuse them.
  DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(k), &schedule);
  DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(p), reinterpret_cast<DES_cblock*>(c), &schedule,
                  DES_ENCRYPT);
  return DesLoad(c);
}

TEST(Des, RandomBlocksMatchTheReference) {
  // The fixed seed gives the same keys and blocks on each run, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 4000; ++i) {
    const uint64_t key = random(), plain = random();
    DesKeySchedule schedule;
    DesSetKey(key, &schedule);
    const uint64_t cipher = DesCrypt(plain, schedule, 1);
    // ASSERT ends the test at the first mismatch, with the key and block printed in hexadecimal.
    ASSERT_EQ(ReferenceEncrypt(key, plain), cipher) << std::hex << "key " << key << " plain " << plain;
    ASSERT_EQ(plain, DesCrypt(cipher, schedule, 0));
  }
}
#endif

}  // namespace
