// SHA-256, HMAC and PBKDF2 against known answers and against an independent
// implementation (libcrypto, or the system's on Windows) on many random
// inputs of every length around the block boundaries.
#include "fingerprint/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fingerprint/crypto_reference_testing.h"

namespace {

// Two digits a byte, high half first, so 0x0f gives "0f" and the text's length is always 2n.
std::string Hex(const unsigned char* p, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// Feeds the message in a single Update, which makes it the whole-message side of the comparison
// with random pieces below.
std::string Digest(const std::string& m) {
  Sha256 h;
  h.Update(m.data(), m.size());
  unsigned char out[SHA256_SIZE];
  h.Final(out);
  return Hex(out, SHA256_SIZE);
}

TEST(Sha256, KnownAnswers) {
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", Digest(""));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Digest("abc"));
  // These 56 bytes are the shortest message whose padding no longer fits in its own block, so
  // Final takes the 120 branch.
  EXPECT_EQ("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
            Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
  // A million bytes are exactly 15625 blocks: nothing is left in the buffer and the padding fills
  // a block of its own.
  EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
            Digest(std::string(1000000, 'a')));
  // RFC 4231, test case 2.
  HmacSha256 mac("Jefe", 4);
  const std::string m = "what do ya want for nothing?";
  mac.Update(m.data(), m.size());
  unsigned char out[SHA256_SIZE];
  mac.Final(out);
  EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843", Hex(out, 32));
  // RFC 7914, section 11: PBKDF2-HMAC-SHA256 ("passwd", "salt", 1, 64).
  unsigned char key[64];
  // 64 bytes of output need two blocks, which checks the block number; with one iteration the XOR
  // loop does not run.
  Pbkdf2HmacSha256("passwd", 6, "salt", 4, 1, key, sizeof key);
  EXPECT_EQ(
      "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b3"
      "9d77ef317c71b845b1e30bd509112041d3a19783",
      Hex(key, sizeof key));
}

TEST(Sha256, AgreesWithTheReferenceInEveryPiece) {
  std::mt19937 rng(20261225);
  // Lengths 0 to 299 meet each remainder modulo 64 at least four times. The fixed seed makes a
  // failing length fail again on the next run.
  for (std::size_t len = 0; len < 300; ++len) {
    std::string m(len, '\0');
    for (char& c : m) c = char(rng());
    unsigned char want[SHA256_SIZE];
    const unsigned int want_len = SHA256_SIZE;
    ASSERT_TRUE(crypto_reference::Sha256(m.data(), m.size(), want));
    // Given whole, and in random pieces.
    EXPECT_EQ(Hex(want, want_len), Digest(m)) << len;
    Sha256 h;
    for (std::size_t at = 0; at < len;) {
      // Pieces run from 0 to 69 bytes: an empty one must change nothing, and one of 64 or more can
      // fill a block without the buffer. At length 0 the loop makes no Update call, so Final works
      // on a fresh object.
      const std::size_t n = std::min<std::size_t>(len - at, rng() % 70);
      h.Update(m.data() + at, n);
      at += n;
    }
    unsigned char got[SHA256_SIZE];
    h.Final(got);
    EXPECT_EQ(Hex(want, want_len), Hex(got, SHA256_SIZE)) << len;
  }
}

TEST(Sha256, HmacAndPbkdf2AgreeWithTheReference) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // Keys of 0 to 149 bytes fall on both sides of the 64-byte block, so both the padded and the
    // hashed key are tried.
    std::string key(rng() % 150, '\0'), m(rng() % 300, '\0');
    for (char& c : key) c = char(rng());
    for (char& c : m) c = char(rng());
    unsigned char want[SHA256_SIZE];
    const unsigned int want_len = SHA256_SIZE;
    ASSERT_TRUE(crypto_reference::HmacSha256(key.data(), key.size(), m.data(), m.size(), want));
    HmacSha256 mac(key.data(), key.size());
    mac.Update(m.data(), m.size());
    unsigned char got[SHA256_SIZE];
    mac.Final(got);
    EXPECT_EQ(Hex(want, want_len), Hex(got, SHA256_SIZE)) << round;
  }
  // One iteration skips the XOR loop and two run it once, so an error in the loop's count shows at
  // the small values.
  for (uint32_t iterations : {1u, 2u, 3u, 1000u}) {
    // 16 cuts the first block short, 32 fills it, 33 needs one byte of a second and 70 takes 6
    // bytes of a third.
    for (std::size_t out_len : {16u, 32u, 33u, 70u}) {
      std::string password(rng() % 80, '\0'), salt(rng() % 40, '\0');
      for (char& c : password) c = char(rng());
      for (char& c : salt) c = char(rng());
      std::vector<unsigned char> want(out_len), got(out_len);
      ASSERT_TRUE(crypto_reference::Pbkdf2(password.data(), password.size(), salt.data(), salt.size(),
                                           iterations, want.data(), out_len));
      Pbkdf2HmacSha256(password.data(), password.size(), salt.data(), salt.size(), iterations, got.data(),
                       out_len);
      EXPECT_EQ(Hex(want.data(), out_len), Hex(got.data(), out_len)) << iterations << " " << out_len;
    }
  }
}

}  // namespace
