// SHA-256, HMAC and PBKDF2 against known answers and against an independent
// implementation (libcrypto, or the system's on Windows) on many random
// inputs of every length around the block boundaries; each with the
// portable compression and with the CPU's SHA instructions (skipped on a
// CPU without them).
#include "crypto/sha256.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/crypto_reference.h"

namespace {

std::string Hex(const unsigned char* p, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

std::string Digest(const std::string& m) {
  Sha256 h;
  h.Update(m.data(), m.size());
  unsigned char out[SHA256_SIZE];
  h.Final(out);
  return Hex(out, SHA256_SIZE);
}

enum class Path { kPortable, kHardware };

void PrintTo(Path path, std::ostream* os) { *os << (path == Path::kPortable ? "portable" : "hardware"); }

class Sha256Path : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (GetParam() == Path::kHardware && !Sha256HardwareAvailable())
      GTEST_SKIP() << "this CPU has no SHA instructions";
    Sha256UsePortable(GetParam() == Path::kPortable);
  }
  void TearDown() override { Sha256UsePortable(false); }
};

INSTANTIATE_TEST_SUITE_P(Paths, Sha256Path, ::testing::Values(Path::kPortable, Path::kHardware),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           return info.param == Path::kPortable ? "Portable" : "Hardware";
                         });

std::string Random(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

TEST_P(Sha256Path, KnownAnswers) {
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", Digest(""));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Digest("abc"));
  EXPECT_EQ("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
            Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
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
  Pbkdf2HmacSha256("passwd", 6, "salt", 4, 1, key, sizeof key);
  EXPECT_EQ(
      "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b3"
      "9d77ef317c71b845b1e30bd509112041d3a19783",
      Hex(key, sizeof key));
  // RFC 7914, section 11: ("Password", "NaCl", 80000, 64).
  Pbkdf2HmacSha256("Password", 8, "NaCl", 4, 80000, key, sizeof key);
  EXPECT_EQ(
      "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b31"
      "76a272bdebba1d078478f62b397f33c8d",
      Hex(key, sizeof key));
}

// The digest of m given whole, and given in random pieces of fewer than
// max_piece bytes, against the reference's.
void ExpectAgreesWithTheReference(const std::string& m, std::mt19937& rng, unsigned max_piece) {
  unsigned char want[SHA256_SIZE];
  ASSERT_TRUE(crypto_reference::Sha256(m.data(), m.size(), want));
  EXPECT_EQ(Hex(want, SHA256_SIZE), Digest(m)) << m.size();
  Sha256 h;
  for (std::size_t at = 0; at < m.size();) {
    const std::size_t n = std::min<std::size_t>(m.size() - at, rng() % max_piece);
    h.Update(m.data() + at, n);
    at += n;
  }
  unsigned char got[SHA256_SIZE];
  h.Final(got);
  EXPECT_EQ(Hex(want, SHA256_SIZE), Hex(got, SHA256_SIZE)) << m.size();
}

TEST_P(Sha256Path, AgreesWithTheReferenceInEveryPiece) {
  std::mt19937 rng(20261225);
  for (std::size_t len = 0; len < 300; ++len) {
    std::string m(len, '\0');
    for (char& c : m) c = char(rng());
    ExpectAgreesWithTheReference(m, rng, 70);
  }
}

// Long messages, given whole (many blocks in one call) and in pieces of up
// to a few blocks that start at any offset within a block.
TEST_P(Sha256Path, LongMessagesAgreeWithTheReference) {
  std::mt19937 rng(4242);
  for (std::size_t len : {1000u, 4095u, 4096u, 4097u, 100013u})
    ExpectAgreesWithTheReference(Random(rng, len), rng, 300);
}

// Two messages hashed side by side over whole blocks, after a head given
// on its own (a head that is not whole blocks leaves one of them mid-block)
// and before a tail: each digest as the reference makes it.
TEST_P(Sha256Path, PairedBlocksAgreeWithTheReference) {
  std::mt19937 rng(9001);
  struct Case {
    std::size_t a_head, b_head, blocks, a_tail, b_tail;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0},  {0, 0, 3, 5, 63},   {64, 0, 17, 64, 0},   {0, 128, 4, 0, 1},
      {7, 0, 2, 0, 0}, {0, 63, 5, 9, 9}, {100, 30, 1, 0, 0}, {0, 0, 4096, 55, 56},
  };
  for (const Case& c : cases) {
    const std::string a = Random(rng, c.a_head + 64 * c.blocks + c.a_tail);
    const std::string b = Random(rng, c.b_head + 64 * c.blocks + c.b_tail);
    Sha256 ha, hb;
    ha.Update(a.data(), c.a_head);
    hb.Update(b.data(), c.b_head);
    Sha256::UpdateBlocksPair(ha, a.data() + c.a_head, hb, b.data() + c.b_head, c.blocks);
    ha.Update(a.data() + c.a_head + 64 * c.blocks, c.a_tail);
    hb.Update(b.data() + c.b_head + 64 * c.blocks, c.b_tail);
    unsigned char got_a[SHA256_SIZE], got_b[SHA256_SIZE], want[SHA256_SIZE];
    ha.Final(got_a);
    hb.Final(got_b);
    ASSERT_TRUE(crypto_reference::Sha256(a.data(), a.size(), want));
    EXPECT_EQ(Hex(want, SHA256_SIZE), Hex(got_a, SHA256_SIZE)) << c.a_head << " " << c.blocks;
    ASSERT_TRUE(crypto_reference::Sha256(b.data(), b.size(), want));
    EXPECT_EQ(Hex(want, SHA256_SIZE), Hex(got_b, SHA256_SIZE)) << c.b_head << " " << c.blocks;
  }
}

TEST_P(Sha256Path, HmacAndPbkdf2AgreeWithTheReference) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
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
  // Passwords up to a block are the key itself, longer ones are hashed
  // first; output past 32 bytes takes a second and a third block.
  for (std::size_t password_len : {0u, 13u, 64u, 65u, 100u}) {
    for (uint32_t iterations : {1u, 2u, 3u, 1000u}) {
      for (std::size_t out_len : {16u, 32u, 33u, 64u, 70u}) {
        const std::string password = Random(rng, password_len), salt = Random(rng, rng() % 40);
        std::vector<unsigned char> want(out_len), got(out_len);
        ASSERT_TRUE(crypto_reference::Pbkdf2(password.data(), password.size(), salt.data(), salt.size(),
                                             iterations, want.data(), out_len));
        Pbkdf2HmacSha256(password.data(), password.size(), salt.data(), salt.size(), iterations, got.data(),
                         out_len);
        EXPECT_EQ(Hex(want.data(), out_len), Hex(got.data(), out_len))
            << password_len << " " << iterations << " " << out_len;
      }
    }
  }
}

// Two derivations under one password side by side, of equal and of
// different rounds (the longer one's rest alone), each as the reference
// derives it.
TEST_P(Sha256Path, TwoDerivationsSideBySideAgreeWithTheReference) {
  std::mt19937 rng(31);
  const struct {
    std::size_t password_len;
    uint32_t a_iterations, b_iterations;
  } cases[] = {{12, 1, 1}, {12, 2, 1}, {0, 1, 1000}, {64, 1000, 1000}, {65, 999, 3}, {30, 5000, 4999}};
  for (const auto& c : cases) {
    const std::string password = Random(rng, c.password_len);
    const std::string salt_a = Random(rng, 16), salt_b = Random(rng, 16);
    unsigned char a[SHA256_SIZE], b[SHA256_SIZE], want[SHA256_SIZE];
    Pbkdf2HmacSha256Two(password.data(), password.size(),
                        Pbkdf2Job{salt_a.data(), salt_a.size(), c.a_iterations, a},
                        Pbkdf2Job{salt_b.data(), salt_b.size(), c.b_iterations, b});
    ASSERT_TRUE(crypto_reference::Pbkdf2(password.data(), password.size(), salt_a.data(), salt_a.size(),
                                         c.a_iterations, want, sizeof want));
    EXPECT_EQ(Hex(want, SHA256_SIZE), Hex(a, SHA256_SIZE)) << c.a_iterations << " " << c.b_iterations;
    ASSERT_TRUE(crypto_reference::Pbkdf2(password.data(), password.size(), salt_b.data(), salt_b.size(),
                                         c.b_iterations, want, sizeof want));
    EXPECT_EQ(Hex(want, SHA256_SIZE), Hex(b, SHA256_SIZE)) << c.a_iterations << " " << c.b_iterations;
  }
}

}  // namespace
