/*
 * Checks the text layout without any terminal: each test builds a WindowState by hand, asks for
 * lines or a row count at a given size, and compares the exact strings. ResultLines also writes
 * back to the state, since it moves the first visible line to keep the cursor in view. The last
 * tests cover word wrapping and the elapsed and remaining time.
 */
#include "shell/term/screen_layout.h"

#include <gtest/gtest.h>

#include "port/ui_port.h"
#include "shell/term/safe_text.h"

namespace {

// Width 14 leaves ten cells after the indent and brackets, so 55 percent fills five and 9 percent
// none.
TEST(ScreenLayout, ProgressBarFillsByTruncatedShare) {
  struct Case {
    unsigned short percent;
    const char* bar;
  } cases[] = {
      {0, "  [----------]"},  {9, "  [----------]"},   {10, "  [#---------]"},
      {55, "  [#####-----]"}, {100, "  [##########]"}, {250, "  [##########]"},  // never past the end
  };
  for (const Case& c : cases) {
    WindowState w;
    w.progress = c.percent;
    std::vector<std::string> lines = RunBlockLines(w, 14);
    EXPECT_EQ(lines[6], c.bar) << c.percent;
  }
}

TEST(ScreenLayout, HiddenControlsAreNotDrawnAndNamesAreSafe) {
  WindowState w;
  w.texts[IDC_CURRENT] = "C:\\\x1b[31mRED.COM";
  // Hidden rows vanish instead of staying blank, which leaves seven lines here.
  w.shown[IDC_PERCENT] = false;
  w.shown[IDC_CANCEL] = false;
  std::vector<std::string> lines = RunBlockLines(w, 40);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "  C:\\\\x1b[31mRED.COM");
  for (const std::string& line : lines) EXPECT_LE(DisplayWidth(line), 40u);
}

TEST(ScreenLayout, ResultListKeepsTheCursorInView) {
  WindowState w;
  for (int i = 0; i < 30; ++i) w.list.push_back("line " + std::to_string(i));
  w.selection = 20;
  w.texts[IDC_EXIT] = "Close";
  w.texts[IDC_REPAIR] = "Repair";
  w.texts[IDC_UPDATE] = "Update";
  w.enabled[IDC_EXIT] = true;
  int rows = ResultListRows(w, 24, 0);
  EXPECT_EQ(rows, 15);  // a normal window
  std::vector<std::string> lines = ResultLines(w, 60, rows);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(w.top, 6);
  EXPECT_EQ(lines[15], "> \x1b[7mline 20\x1b[0m");
  EXPECT_EQ(lines[16], "  [X] Close  [-] Repair  [-] Update   21/30");
  // Before a line is chosen the button line says how to choose one.
  w.selection = -1;
  w.caret = 20;
  EXPECT_EQ(ResultLines(w, 60, rows)[16], "  [X] Close  [-] Repair  [-] Update   21/30");
  w.shown[IDC_RESULTS] = w.enabled[IDC_RESULTS] = true;
  // With the hint the line takes 68 columns, too many for the width of 60 used before.
  EXPECT_EQ(ResultLines(w, 80, rows)[16],
            "  [X] Close  [-] Repair  [-] Update   21/30   Up/Down: choose a line");

  w.maximized = true;
  // 21 rows plus heading and buttons make 23, one less than the terminal's 24.
  EXPECT_EQ(ResultListRows(w, 24, 0), 21);
  EXPECT_EQ(ResultListRows(w, 24, 4), 17);  // a box below takes its lines
  w.list.resize(3);
  EXPECT_EQ(ResultListRows(w, 24, 0), 3);  // a short list takes its own height
}

TEST(ScreenLayout, WrapAtBlanksCutLongWords) {
  EXPECT_EQ(WrapSafe("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(WrapSafe("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  // Empty text still takes one row.
  EXPECT_EQ(WrapSafe("", 4), (std::vector<std::string>{""}));
}

// Time left is elapsed * (100 - percent) / percent: 10 s at 1 percent gives 990 s, or 16:30. Zero
// percent gives no estimate, and percentages above 100 count as 100.
TEST(TimingText, ElapsedAndTheEstimateFromThePercentage) {
  const struct {
    long long elapsed_ms;
    unsigned short percent;
    const char* text;
  } cases[] = {
      {0, 0, "0:00 elapsed"},
      {59999, 0, "0:59 elapsed"},
      {12000, 50, "0:12 elapsed, about 0:12 left"},
      {10000, 1, "0:10 elapsed, about 16:30 left"},
      {3723000, 25, "1:02:03 elapsed, about 3:06:09 left"},
      {90000, 100, "1:30 elapsed, about 0:00 left"},
      {90000, 250, "1:30 elapsed, about 0:00 left"},
      {-5, 10, "0:00 elapsed, about 0:00 left"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimingText(c.elapsed_ms, c.percent), c.text) << c.elapsed_ms;
}

}  // namespace
