/*
 * Checks the rules that decide which conversions a message text may hold, first on single texts
 * and then through the rules kept for given numbers. InsertionsMatch is called directly, so no
 * message file is needed.
 */
#include "msgfile/message_insertions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MessageInsertions, ConversionsMustBeThoseSupplied) {
  struct Case {
    const char* text;
    const char* kinds;
    int ok;
  } cases[] = {
      {"Version %s", "s", 1},
      {"No version", "s", 1},  // values may be left out
      {"%s and %s", "s", 0},
      {"%d", "s", 0},
      {"Drive %c:", "c", 1},
      {"%-3c", "c", 1},
      {"%.2c", "c", 0},
      {"%03c", "c", 0},
      {"%d/%u/%x/%X", "dddd", 1},
      {"%05d %+d % d %#x", "dddd", 1},
      {"%i", "d", 1},
      {"%ld", "d", 0},
      {"%hd", "d", 0},
      {"%*d", "d", 0},
      {"%n", "d", 0},
      {"%p", "d", 0},
      {"%f", "d", 0},
      {"%-20.10s", "s", 1},
      {"100%%", "", 1},
      {"100%", "", 0},
      {"%", "s", 0},
      {"%s", "", 0},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(InsertionsMatch(t.text, std::strlen(t.text), t.kinds), t.ok) << t.text;
  }
}

TEST(MessageInsertions, AFormatEndsAtItsFirstZeroByte) {
  // Subtracting 1 drops the terminator the compiler adds but keeps the inner zero; the %s behind
  // it does not count against the single d.
  const char text[] = "%d\0%s";
  EXPECT_EQ(InsertionsMatch(text, sizeof text - 1, "d"), 1);
  // The zero leaves the % last, so the d after it cannot complete a conversion.
  const char cut[] = "ok%\0d";
  EXPECT_EQ(InsertionsMatch(cut, sizeof cut - 1, "d"), 0);
}

TEST(MessageInsertions, RulesOfTheFormattedTexts) {
  EXPECT_STREQ(MessageInsertions(0), "s");
  EXPECT_STREQ(MessageInsertions(31), "");
  // The database-open failures of a verify run are formatted without values.
  EXPECT_STREQ(MessageInsertions(14), "");
  EXPECT_STREQ(MessageInsertions(44), "");
  EXPECT_STREQ(MessageInsertions(48), "");
  EXPECT_STREQ(MessageInsertions(65), "s");
  EXPECT_STREQ(MessageInsertions(70), "dddd");
  EXPECT_STREQ(MessageInsertions(75), "d");
  EXPECT_STREQ(MessageInsertions(116), "c");
  EXPECT_STREQ(MessageInsertions(117), "c");
  // Null differs from the empty string: text 51 is not checked at all.
  EXPECT_EQ(MessageInsertions(51), nullptr);
}

}  // namespace
