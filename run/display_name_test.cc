#include "run/display_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "run/create_run.h"
#include "run/run_state.h"
#include "run/verify_run.h"
#include "tests/support/recording_ui.h"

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
      // A one-letter middle element: the rule applies, the text grows.
      {"C:\\VERYLONGDIRECTORYNAME\\X\\LONGFILENAME.EXE", "C:\\VERYLONGDIRECTORYNAME\\...\\LONGFILENAME.EXE"},
  };
  for (const Case& c : cases) {
    char buf[260];
    std::strcpy(buf, c.in);
    ShortenForDisplay(buf, sizeof buf);
    EXPECT_EQ(std::string(c.out), buf) << c.in;
  }
}

TEST(ShortenForDisplay, ARewriteThatWouldNotFitLeavesTheNameAlone) {
  const std::string name = "C:\\VERYLONGDIRECTORYNAME\\X\\LONGFILENAME.EXE";
  const std::string shortened = "C:\\VERYLONGDIRECTORYNAME\\...\\LONGFILENAME.EXE";
  for (size_t size : {name.size() + 1, shortened.size()}) {
    std::vector<char> buf(size + 8, '#');
    std::memcpy(buf.data(), name.c_str(), name.size() + 1);
    ShortenForDisplay(buf.data(), size);
    EXPECT_EQ(name, buf.data()) << size;
    EXPECT_EQ(std::string(8, '#'), std::string(buf.end() - 8, buf.end())) << size;
  }
  std::vector<char> fits(shortened.size() + 1);
  std::memcpy(fits.data(), name.c_str(), name.size() + 1);
  ShortenForDisplay(fits.data(), fits.size());
  EXPECT_EQ(shortened, fits.data());
}

// What the Part's shortening leaves too long for the line keeps its file
// name and cuts the directory part.
TEST(FitDisplayLine, TheFileNameStaysTheDirectoryPartGivesWay) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\WINDOWS\\...\\SCSIPORT.PDR", "C:\\WINDOWS\\...\\SCSIPORT.PDR"},
      {"C:\\AAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDD.EXE", "C:\\AAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDD.EXE"},
      {"C:\\VERYLONGDIRECTORYNAME\\VERYLONGFILENAME.EXE", "C:\\VERYLONGD...\\VERYLONGFILENAME.EXE"},
      {"C:\\PROGRAMS AND TOOLS\\...\\INSTALLER.EXE", "C:\\PROGRAMS AND TOO...\\INSTALLER.EXE"},
      {"C:\\DIRECTORY\\A FILE NAME FAR TOO LONG FOR THE LINE.EXE",
       "C:\\...\\A FILE NAME FAR TOO LONG FOR THE LINE.EXE"},
      // Cutting would not make it shorter.
      {"C:\\DIR\\A FILE NAME FAR TOO LONG FOR THE LINE.EXE",
       "C:\\DIR\\A FILE NAME FAR TOO LONG FOR THE LINE.EXE"},
      {"C:\\AVERYVERYVERYLONGFILENAMEWITHOUTDIRS.EXE", "C:\\AVERYVERYVERYLONGFILENAMEWITHOUTDIRS.EXE"},
      {"NOBACKSLASHATALLINTHISVERYLONGNAME.EXE", "NOBACKSLASHATALLINTHISVERYLONGNAME.EXE"},
      {"C:\\AB\\CDEFGHIJKLMNOPQRSTUVWXYZ0123456789.COM", "C:\\AB\\CDEFGHIJKLMNOPQRSTUVWXYZ0123456789.COM"},
  };
  for (const Case& c : cases) {
    char buf[260];
    std::strcpy(buf, c.in);
    FitDisplayLine(buf);
    EXPECT_EQ(std::string(c.out), buf) << c.in;
    const std::string out = buf;
    if (out != c.in) {
      EXPECT_LT(out.size(), std::strlen(c.in)) << c.in;
    }
  }
}

// The engine hands the callbacks paths in buffers just big enough for 259
// characters; the shortened name shown may be longer than the path itself.
TEST(ShortenForDisplay, ProgressCallbacksShowTheShortNameWithoutWritingIntoTheEnginesText) {
  RecordingUi ui;
  ResetRunForTests();
  std::string name = "C:\\AB\\C\\" + std::string(251, 'N');
  ASSERT_EQ(259u, name.size());
  const std::string shown = "C:\\...\\" + std::string(251, 'N');
  struct Callback {
    const char* what;
    void (*callback)(unsigned short, char*, STATUS, HFINGERFILE*);
  } callbacks[] = {{"create", CreateSlice}, {"verify", VerifySlice}};
  for (const Callback& c : callbacks) {
    std::vector<char> text(260 + 8, '#');
    std::memcpy(text.data(), name.c_str(), name.size() + 1);
    c.callback(10, text.data(), STATUS_OK, nullptr);
    EXPECT_EQ(shown, ui.texts[IDC_CURRENT]) << c.what;
    EXPECT_EQ(name, text.data()) << c.what;
    EXPECT_EQ(std::string(8, '#'), std::string(text.end() - 8, text.end())) << c.what;
  }
  ResetRunForTests();
}
