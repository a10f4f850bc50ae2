// The window program's small parts that need no window: the raw show
// switches, the default printer entry, the printer's page breaks and the
// progress bar's split.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/win32/printer.h"
#include "shell/win32/progress_control.h"
#include "shell/win32/show_switches.h"

namespace {

TEST(ShowSwitches, TheFirstFormInOrderDecides) {
  struct Case {
    const char* text;
    int start, result;
  } cases[] = {
      {"wsentr32.exe", SW_SHOWNORMAL, SW_SHOWNORMAL},
      {"x /show=minnoactive", SW_SHOWMINNOACTIVE, SW_SHOWNORMAL},
      {"x /show=min", SW_SHOWMINIMIZED, SW_SHOWNORMAL},
      {"x /show=max", SW_SHOWNORMAL, SW_SHOWMAXIMIZED},
      {"x /show=hide", SW_HIDE, SW_SHOWNORMAL},
      // "/show=max" is tested before "/show=min".
      {"x /show=min /show=max", SW_SHOWNORMAL, SW_SHOWMAXIMIZED},
      {"x /show=hide /show=minnoactive", SW_SHOWMINNOACTIVE, SW_SHOWNORMAL},
  };
  for (const Case& c : cases) {
    ShowSwitches s = ReadShowSwitches(c.text, SW_SHOWNORMAL);
    EXPECT_EQ(s.start_show, c.start) << c.text;
    EXPECT_EQ(s.result_show, c.result) << c.text;
  }
}

TEST(ShowSwitches, LfsAndNoCancel) {
  ShowSwitches s = ReadShowSwitches("x /!lfs /nocancel", SW_SHOWNORMAL);
  EXPECT_TRUE(s.lfs);
  EXPECT_TRUE(s.no_cancel);
  s = ReadShowSwitches("x /lfs", SW_SHOWNORMAL);
  EXPECT_FALSE(s.lfs);
  EXPECT_FALSE(s.no_cancel);
}

TEST(PrinterEntry, NeedsDeviceDriverAndPort) {
  char device[80], driver[80], port[80];
  EXPECT_EQ(SplitPrinterEntry("Laser,winspool,LPT1:", device, driver, port, 80), 1);
  EXPECT_STREQ(device, "Laser");
  EXPECT_STREQ(driver, "winspool");
  EXPECT_STREQ(port, "LPT1:");
  EXPECT_EQ(SplitPrinterEntry("Laser,winspool", device, driver, port, 80), 0);
  EXPECT_EQ(SplitPrinterEntry("...", device, driver, port, 80), 0);
  EXPECT_EQ(SplitPrinterEntry("Laser,,LPT1:", device, driver, port, 80), 0);
}

TEST(PrinterPages, FiftyNineLinesAPageFiftyUnitsApart) {
  Printer p;  // no printer here: the lines go nowhere, the count still runs
  p.dc = nullptr;
  for (int i = 0; i < 59; ++i) p.PrintText("line");
  EXPECT_EQ(p.line, 60);
  p.PrintText("line 60");  // the top of the second page
  EXPECT_EQ(p.line, 2);
  EXPECT_EQ(Printer::kLineHeight, 50);
}

TEST(ProgressSplit, TruncatesAndCoversTheEnds) {
  EXPECT_EQ(ProgressSplit(0, 255, 0), 0);
  EXPECT_EQ(ProgressSplit(0, 255, 100), 255);
  EXPECT_EQ(ProgressSplit(0, 255, 50), 127);
  EXPECT_EQ(ProgressSplit(10, 20, 33), 13);
}

}  // namespace
