/*
 * Runs whole command lines through ReadRawSwitches and compares the three flags, printing the line
 * at fault on a mismatch.
 */
#include "shell/term/raw_switches.h"

#include <gtest/gtest.h>

namespace {

// The cases mix letter cases and positions; the one holding both /show=minnoactive and /show=max
// expects show_max to stay false.
TEST(RawSwitches, FoundInAnyLetterCaseAnywhereInTheCommandLine) {
  struct Case {
    const char* line;
    bool lfs, show_max, no_cancel;
  } cases[] = {
      {"\"sentrine\"", false, false, false},
      {"\"sentrine\" /!LFS /Show=Max /NoCancel", true, true, true},
      {"\"sentrine\" /d=c:\\ /!lfs", true, false, false},
      {"\"sentrine\" /SHOW=MINNOACTIVE /show=max", false, false, false},  // the first form decides
      {"\"sentrine\" /show=min", false, false, false},
      {"\"sentrine\" /show=hide /NOCANCEL", false, false, true},
  };
  for (const Case& c : cases) {
    RawSwitches r = ReadRawSwitches(c.line);
    EXPECT_EQ(r.lfs, c.lfs) << c.line;
    EXPECT_EQ(r.show_max, c.show_max) << c.line;
    EXPECT_EQ(r.no_cancel, c.no_cancel) << c.line;
  }
}

}  // namespace
