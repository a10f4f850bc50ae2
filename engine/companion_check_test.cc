#include "engine/companion_check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine_testing.h"
#include "engine/result_bits.h"

namespace {

class CompanionCheckTest : public EngineScene {};

// The same answers whether each question lists the directory afresh or the
// walk keeps the listing.
TEST_F(CompanionCheckTest, SpecificDirectoryRules) {
  for (const char* name :
       {"UTIL\\FOO.EXE", "UTIL\\foo.com", "UTIL\\BAR.BAT", "UTIL\\BAR.EXE", "UTIL\\BAZ.COM", "UTIL\\BAZ.TXT",
        "UTIL\\QUX", "UTIL\\FOOD.COM", "UTIL\\DIR.COM\\X"})
    Put(name, "x");
  struct Case {
    const char* name;
    unsigned short order;
    int any;
    unsigned short expected;
  } cases[] = {
      {"FOO.EXE", 1, 0, FF_HIDDEN},  // foo.com, case ignored
      {"foo.com", 0, 0, 0},          // nothing comes before COM
      {"BAR.BAT", 2, 0, FF_HIDDEN},  // BAR.EXE
      {"BAR.EXE", 1, 0, 0},          // BAR.BAT comes later
      {"BAZ.EXE", 1, 0, FF_HIDDEN},  // not there itself, BAZ.COM is
      {"BAZ.COM", 0, 1, FF_HIDDEN},  // any extension: the file itself counts
      {"QUX.EXE", 1, 1, FF_HIDDEN},  // an entry without extension
      {"QUX.EXE", 1, 0, 0},         {"FOO.BAT", 2, 0, FF_HIDDEN},
      {"FO.EXE", 1, 1, 0},   // FOO.* and FOOD.* have other base names
      {"DIR.EXE", 1, 0, 0},  // directories are passed over
      {"NONE.EXE", 1, 1, 0},
  };
  for (int cached : {0, 1}) {
    if (cached) CompanionBeginRun();
    for (const Case& c : cases)
      EXPECT_EQ(CheckSpecificDir("C:\\UTIL", c.name, c.order, c.any), c.expected) << c.name << " " << cached;
    EXPECT_EQ(CheckSpecificDir("C:\\UTIL\\", "FOO.EXE", 1, 0), FF_HIDDEN);
    EXPECT_EQ(CheckSpecificDir("C:\\MISSING", "FOO.EXE", 1, 1), 0);
    if (cached) CompanionEndRun();
  }
}

TEST_F(CompanionCheckTest, OwnDirectoryListingIsDroppedOnLeaving) {
  Put("UTIL\\FOO.EXE", "x");
  CompanionBeginRun();
  EXPECT_EQ(CheckSpecificDir("C:\\UTIL", "FOO.EXE", 1, 0), 0);
  Put("UTIL\\FOO.COM", "x");
  EXPECT_EQ(CheckSpecificDir("C:\\UTIL", "FOO.EXE", 1, 0), 0);  // the kept listing answers
  CompanionLeaveDirectory("C:\\UTIL");
  EXPECT_EQ(CheckSpecificDir("C:\\UTIL", "FOO.EXE", 1, 0), FF_HIDDEN);
  CompanionEndRun();
}

// Many base names, and one base name with many extensions: every group is
// found whole however the names fall in the index.
TEST_F(CompanionCheckTest, LargeDirectoriesAndLargeGroups) {
  for (int i = 0; i < 400; ++i) Put("BIG\\N" + std::to_string(i) + ".TXT", "x");
  for (int i = 0; i < 40; ++i) Put("BIG\\MANY." + std::to_string(100 + i), "x");
  Put("BIG\\N7.COM", "x");
  Put("BIG\\MANY.COM", "x");
  for (int cached : {0, 1}) {
    if (cached) CompanionBeginRun();
    EXPECT_EQ(CheckSpecificDir("C:\\BIG", "N7.EXE", 1, 0), FF_HIDDEN) << cached;
    EXPECT_EQ(CheckSpecificDir("C:\\BIG", "N8.EXE", 1, 0), 0) << cached;
    EXPECT_EQ(CheckSpecificDir("C:\\BIG", "N399.EXE", 1, 1), FF_HIDDEN) << cached;
    EXPECT_EQ(CheckSpecificDir("C:\\BIG", "N400.EXE", 1, 1), 0) << cached;
    EXPECT_EQ(CheckSpecificDir("C:\\BIG", "MANY.EXE", 1, 0), FF_HIDDEN) << cached;
    EXPECT_EQ(CheckSpecificDir("C:\\BIG", "MANY.COM", 0, 0), 0) << cached;
    if (cached) CompanionEndRun();
  }
}

}  // namespace
