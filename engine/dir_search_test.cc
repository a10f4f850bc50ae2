/*
 * Checks three helpers of the walk against fixed values, without walking a directory: the pattern
 * built from a list entry, the progress percentage and the STATUS chosen for a set of result bits.
 */
#include "engine/dir_search.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/result_bits.h"

namespace {

TEST(DirSearchTest, EntryPatterns) {
  struct Case {
    const char* entry;
    const char* pattern;
  } cases[] = {
      {"C:", "C:\\*.*"},           {"C:\\", "C:\\*.*"},           {"C:\\*.*", "C:\\*.*"},
      {"C:\\DOS", "C:\\DOS\\*.*"}, {"C:\\DOS\\", "C:\\DOS\\*.*"},
  };
  for (const Case& c : cases) {
    char pattern[260];
    // Must stop on failure: a refused entry leaves pattern unset, and the comparison below would
    // read it.
    ASSERT_EQ(EntryPattern(c.entry, pattern), 1) << c.entry;
    EXPECT_STREQ(pattern, c.pattern) << c.entry;
  }
  char pattern[260];
  EXPECT_EQ(EntryPattern("", pattern), 0);
  // Four more characters make 260, which leaves no byte for the terminator.
  EXPECT_EQ(EntryPattern(std::string(256, 'A').c_str(), pattern), 0);
}

TEST(DirSearchTest, Percentages) {
  EXPECT_EQ(WalkPercent(0, 0), 0);
  EXPECT_EQ(WalkPercent(500, 0), 0);  // capacity unknown
  EXPECT_EQ(WalkPercent(1, 3), 33);   // truncated
  EXPECT_EQ(WalkPercent(999, 1000), 99);
  EXPECT_EQ(WalkPercent(1000, 1000), 99);  // never 100 during the walk
  EXPECT_EQ(WalkPercent(5000, 1000), 99);
}

// The rows fix the precedence: a change outranks attributes, attributes outrank a companion, and a
// companion outranks an unchanged file. A change marked neither repairable nor suspicious counts
// as not repairable.
TEST(DirSearchTest, StatusFromBits) {
  struct Case {
    unsigned short bits;
    STATUS status;
  } cases[] = {
      {0, STATUS_SKIPPED},
      {FF_NEW | FF_HIDDEN, STATUS_NEW},
      {FF_DELETED, STATUS_DELETED},
      {FF_CHANGED | FF_REPAIRABLE, STATUS_REPAIRABLE},
      {FF_CHANGED | FF_SUSPICIOUS | FF_HIDDEN, STATUS_SUSPICIOUS},
      {FF_CHANGED | FF_NON_REPAIR, STATUS_NON_REPAIR},
      {FF_CHANGED, STATUS_NON_REPAIR},
      {FF_CHANGED | FF_HIDDEN, STATUS_NON_REPAIR},  // a change outranks a companion
      {FF_SAME | FF_HIDDEN, STATUS_HIDDEN},
      {FF_HIDDEN, STATUS_HIDDEN},  // not compared, with a companion
      {FF_SAME, STATUS_OK},
      {FF_SAME | FF_ATTRIBUTES | FF_HIDDEN, STATUS_ATTRIBUTES},  // attributes outrank a companion
      {FF_CHANGED | FF_ATTRIBUTES, STATUS_NON_REPAIR},
      {0x100, STATUS_SKIPPED},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusOfBits(c.bits), c.status) << c.bits;
}

}  // namespace
