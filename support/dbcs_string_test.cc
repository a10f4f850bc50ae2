/*
 * Checks the text helpers on one path whose bytes read differently under a single-byte and a
 * double-byte environment, then the case-blind search and the in-place edits. The environment is
 * process-wide state, so the tests that change it share a fixture that puts the single-byte
 * default back. Results are compared as offsets from the start of the text.
 */
#include "support/dbcs_string.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

class Dbcs : public ::testing::Test {
 protected:
  void TearDown() override { SetDbcsCodePage(0); }
};

int Offset(const char* text, const char* found) { return found ? int(found - text) : -1; }

// "C:\" + a Shift-JIS character whose trail byte is 0x5C + "\X\" + a lead
// byte cut off by the end of the text.
const char kPath[] = "C:\\\x95\x5C\\X\\\x95";

TEST_F(Dbcs, SingleByteSystemIsPlainCLibrary) {
  EXPECT_EQ(IsDBCSEnabled(), 0);
  EXPECT_EQ(Offset(kPath, DbcsStrchr(kPath, '\\')), 2);
  EXPECT_EQ(Offset(kPath, DbcsStrchr(kPath + 3, '\\')), 4);  // the trail byte counts
  EXPECT_EQ(Offset(kPath, DbcsStrrchr(kPath, '\\')), 7);
  // strchr itself would find the terminator here, so the helper has to treat zero apart.
  EXPECT_EQ(DbcsStrchr(kPath, 0), nullptr);
  EXPECT_EQ(Offset(kPath, DbcsStrstr(kPath, "X\\")), 6);
  EXPECT_EQ(Offset(kPath, DbcsStrstr(kPath, "")), 0);
  EXPECT_EQ(Offset(kPath, DbcsLastChar(kPath)), 8);
  EXPECT_EQ(DbcsLastChar(""), nullptr);
}

TEST_F(Dbcs, DoubleByteSystemFindsOnlyRealBackslashes) {
  SetDbcsCodePage(932);
  EXPECT_EQ(IsDBCSEnabled(), 1);
  EXPECT_EQ(IsDbcsLeadByte(0x95), 1);
  EXPECT_EQ(IsDbcsLeadByte('A'), 0);
  // The search steps over 0x95 and 0x5C at offsets 3 and 4 as one character, so the first match is
  // at 5.
  EXPECT_EQ(Offset(kPath, DbcsStrchr(kPath + 3, '\\')), 5);
  EXPECT_EQ(Offset(kPath, DbcsStrrchr(kPath, '\\')), 7);
  EXPECT_EQ(DbcsStrchr("\x95\x5C", '\\'), nullptr);
  EXPECT_EQ(Offset(kPath, DbcsStrstr(kPath + 3, "\\")), 5);
  // Differs from the single-byte case, where strstr answers offset 0 for an empty pattern.
  EXPECT_EQ(DbcsStrstr(kPath, ""), nullptr);
  EXPECT_EQ(Offset(kPath, DbcsStrstr(kPath, "X\\")), 6);
  EXPECT_EQ(Offset(kPath, DbcsLastChar(kPath)), 8);  // a lone lead byte at the end
  const char two[] = "A\x95\x5C";
  EXPECT_EQ(Offset(two, DbcsLastChar(two)), 1);  // the whole last character
  EXPECT_EQ(DbcsStrchr(two, 0x5C), nullptr);
}

int AskedTimes = 0;
int CountingQuery() {
  ++AskedTimes;
  return 1;
}
// 0xA0 is not a lead byte in code page 932, so the offset 2 below shows that this plugged-in test
// is used.
int EveryHighByte(unsigned char b) { return b >= 0x80; }

TEST_F(Dbcs, EnvironmentIsAskedOnceAndCanBePluggedIn) {
  AskedTimes = 0;
  SetDbcsEnvironment(CountingQuery, EveryHighByte);
  EXPECT_EQ(IsDBCSEnabled(), 1);
  EXPECT_EQ(IsDBCSEnabled(), 1);
  EXPECT_EQ(AskedTimes, 1);
  const char text[] = "\xA0\\\\";  // a lead byte, its trail byte "\", a real "\"
  EXPECT_EQ(Offset(text, DbcsStrchr(text, '\\')), 2);
  // Installing an environment drops the kept answer, so the next query gives 0 and the same text
  // matches at 1.
  SetDbcsEnvironment(nullptr, nullptr);
  EXPECT_EQ(IsDBCSEnabled(), 0);
  EXPECT_EQ(Offset(text, DbcsStrchr(text, '\\')), 1);
}

TEST(Strichr, IgnoresCaseAndNeverMatchesTheTerminator) {
  const char text[] = "c:\\;D:\\";
  EXPECT_EQ(Offset(text, strichr(text, 'C')), 0);
  EXPECT_EQ(Offset(text, strichr(text, 'd')), 4);
  EXPECT_EQ(strichr(text, 'E'), nullptr);
  EXPECT_EQ(strichr(text, 0), nullptr);
  EXPECT_EQ(strichr("", 'a'), nullptr);
}

TEST(StrEdit, DeleteInsertReplaceStayInsideTheBuffer) {
  char t[12] = "abcdef";
  EXPECT_EQ(StrDelete(t, 1, 2), 1);
  EXPECT_STREQ(t, "adef");
  EXPECT_EQ(StrDelete(t, 2, 3), 0);  // stretch ends past the text
  EXPECT_EQ(StrDelete(t, 4, 0), 0);  // position at the end
  EXPECT_EQ(StrDelete(t, 3, 1), 1);
  EXPECT_STREQ(t, "ade");

  EXPECT_EQ(StrInsert(t, sizeof t, 1, "XY"), 1);
  EXPECT_STREQ(t, "aXYde");
  // Position 5 equals the length, so this appends; StrDelete refuses such a position even for zero
  // characters.
  EXPECT_EQ(StrInsert(t, sizeof t, 5, "!"), 1);
  EXPECT_STREQ(t, "aXYde!");
  EXPECT_EQ(StrInsert(t, sizeof t, 7, "?"), 0);
  EXPECT_EQ(StrInsert(t, sizeof t, 0, "123456"), 0);  // 12 characters do not fit
  // 6 + 5 characters and the terminator fill the 12 bytes exactly.
  EXPECT_EQ(StrInsert(t, sizeof t, 0, "12345"), 1);
  EXPECT_STREQ(t, "12345aXYde!");
  EXPECT_EQ(StrInsert(t, 4, 0, ""), 0);  // a buffer smaller than the text

  char r[10] = "one two";
  EXPECT_EQ(StrReplace(r, sizeof r, "two", "2"), 1);
  EXPECT_STREQ(r, "one 2");
  EXPECT_EQ(StrReplace(r, sizeof r, "one", "three"), 1);
  EXPECT_STREQ(r, "three 2");
  // 7 - 1 + 4 characters need 11 bytes with the terminator, one more than r has; "fou" needs
  // exactly 10.
  EXPECT_EQ(StrReplace(r, sizeof r, "2", "four"), 0);
  EXPECT_EQ(StrReplace(r, sizeof r, "2", "fou"), 1);
  EXPECT_STREQ(r, "three fou");
  EXPECT_EQ(StrReplace(r, sizeof r, "", "x"), 0);
  EXPECT_EQ(StrReplace(r, sizeof r, "zzz", "x"), 0);
}

}  // namespace
