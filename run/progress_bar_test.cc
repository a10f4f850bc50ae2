/*
 * Drives the bar through a recording user interface and compares bar moves with text writes.
 */
#include "run/progress_bar.h"

#include <gtest/gtest.h>

#include "tests/support/recording_ui.h"

TEST(OrvelProgressBar, TextIsMessage75WithPercentAndIsRewrittenOnlyOnChange) {
  RecordingUi ui;
  OrvelProgressBar bar;
  bar.Update(0);
  bar.Update(0);
  bar.Update(42);
  EXPECT_EQ((std::vector<unsigned short>{0, 0, 42}), ui.progress);
  int text_writes = 0;
  for (const std::string& c : ui.calls)
    if (c.rfind("SetText 115 ", 0) == 0) ++text_writes;
  // Of 0, 0 and 42, only the first 0 and the 42 write.
  EXPECT_EQ(2, text_writes);
  // No message file is loaded here, so message 75 appears as its number.
  EXPECT_EQ("#75%", ui.texts[IDC_PERCENT]);
}
