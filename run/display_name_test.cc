#include "run/display_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ShortenForDisplay, ShortensOnlyLongNamesWithAMiddleElement) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\WINDOWS\\SYSTEM\\IOSUBSYS\\SCSIPORT.PDR", "C:\\WINDOWS\\...\\SCSIPORT.PDR"},
      // Exactly 36 characters: unchanged.
      {"C:\\AAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDD.EXE", "C:\\AAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDD.EXE"},
      // 37 characters with enough elements: shortened.
      {"C:\\AAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDD.EXE", "C:\\AAAAAAA\\...\\DDDD.EXE"},
      // Long, but nothing between the second backslash and the last element.
      {"C:\\VERYLONGDIRECTORYNAME\\VERYLONGFILENAME.EXE", "C:\\VERYLONGDIRECTORYNAME\\VERYLONGFILENAME.EXE"},
      // Long, one backslash only.
      {"C:\\AVERYVERYVERYLONGFILENAMEWITHOUTDIRS.EXE", "C:\\AVERYVERYVERYLONGFILENAMEWITHOUTDIRS.EXE"},
  };
  for (const Case& c : cases) {
    char buf[260];
    std::strcpy(buf, c.in);
    ShortenForDisplay(buf);
    EXPECT_EQ(std::string(c.out), buf) << c.in;
  }
}
