/*
 * Checks the matcher against a table of patterns, names and expected results, then against input
 * that would swamp a backtracking matcher, and checks the wildcard detector on its own. It works
 * on strings alone and needs no files.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* pattern;
  const char* name;
  int match;
};

TEST(WildcardMatch, Win32Meaning) {
  const Case cases[] = {
      {"*.*", "FORMAT.COM", 1},
      {"*.*", "README", 1},
      {"*.*", ".profile", 1},
      {"*", "A.B.C", 1},
      {"*.COM", "format.com", 1},
      {"*.COM", "FORMAT.EXE", 0},
      {"*.COM", "COM", 0},
      {"FOO.*", "FOO", 1},
      {"FOO.*", "FOO.BAR", 1},
      {"FOO.*", "FOOD", 0},
      {"*.", "README", 1},
      {"*.", "READ.ME", 0},
      {"?", "A", 1},
      {"?", "", 1},
      {"?", "AB", 0},
      {"A?C", "ABC", 1},
      {"A?C", "A.C", 0},
      {"FOO?", "FOO", 1},
      {"FO??.EXE", "FO.EXE", 1},
      {"FO??.EXE", "FOOD.EXE", 1},
      {"FO??.EXE", "FOODS.EXE", 0},
      {"*A*B*", "xxAyyBzz", 1},
      {"*A*B*", "xxByyAzz", 0},
      {"X", "x", 1},
      {"", "", 1},
      {"", "A", 0},
      {"ABC", "ABCD", 0},
      {"*.COM", "A.B.COM", 1},
      {"*.", "A.B", 0},
      {"*.*", "A.B", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(WildcardMatch, HostileLengthsStayBounded) {
  // Many stars against a long non-matching name would be exponential for a
  // backtracking matcher.
  std::string pattern, name(255, 'a');
  // With the final b the pattern has 241 characters, so the matcher fills 241 rows of 256 cells,
  // 61,696 in all.
  for (int i = 0; i < 120; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_EQ(WildcardMatch(pattern.c_str(), name.c_str()), 0);
  // 0xE9 and 0xC9 differ only in bit 0x20, as ASCII letter cases do, so a careless fold would
  // match them.
  EXPECT_EQ(WildcardMatch("*\xE9*", "caf\xC9"), 0);  // only ASCII folds
  EXPECT_EQ(WildcardMatch("*\xE9*", "caf\xE9"), 1);
}

TEST(HasWildcard, Detects) {
  EXPECT_TRUE(HasWildcard("A*"));
  EXPECT_TRUE(HasWildcard("A?"));
  EXPECT_FALSE(HasWildcard("A.B"));
}

}  // namespace
