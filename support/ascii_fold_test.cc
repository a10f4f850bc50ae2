#include "support/ascii_fold.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

unsigned char FoldOne(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

std::string FoldBytewise(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(FoldOne(static_cast<unsigned char>(c)));
  return out;
}

// Every byte value in every position of a word and of the tail: only a..z
// change, and only by their case bit.
TEST(AsciiFoldTest, EightAtATimeIsTheBytewiseRule) {
  for (std::size_t len : {1u, 7u, 8u, 9u, 16u, 21u}) {
    for (std::size_t at = 0; at < len; ++at) {
      for (int v = 0; v < 256; ++v) {
        std::string s(len, 'q');
        s[at] = static_cast<char>(v);
        std::string folded(len, '\0');
        FoldAscii(s.data(), len, &folded[0]);
        ASSERT_EQ(folded, FoldBytewise(s)) << "len " << len << " at " << at << " byte " << v;
      }
    }
  }
}

TEST(AsciiFoldTest, EqualFoldedAgreesWithFoldingBothSides) {
  std::mt19937 random(5);
  // Bytes that differ from a letter by the case bit without being letters
  // ('@' '`' '[' '{' and the high range) are the ones a fold could confuse.
  const std::string alphabet =
      "aAzZmM@`[{^~\x80\xa0\xc1\xe1\xfa\xda"
      "09_.\\";
  for (int round = 0; round < 20000; ++round) {
    const std::size_t len = random() % 24;
    std::string a(len, ' '), b(len, ' ');
    for (std::size_t i = 0; i < len; ++i) {
      a[i] = alphabet[random() % alphabet.size()];
      b[i] = random() % 2 ? a[i] : alphabet[random() % alphabet.size()];
    }
    ASSERT_EQ(EqualFolded(a.data(), b.data(), len), FoldBytewise(a) == FoldBytewise(b))
        << "'" << a << "' '" << b << "'";
  }
  EXPECT_TRUE(EqualFolded("C:\\WINDOWS\\system32\\x.dll", "c:\\windows\\SYSTEM32\\X.DLL", 26));
  EXPECT_FALSE(EqualFolded("A[", "a{", 2));
}

}  // namespace
