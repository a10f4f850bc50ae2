/*
 * Checks the search for missing drives, both the bare scan of a semicolon-separated list and the
 * full call, whose message box, close request and quit code a recording user interface captures.
 */
#include "run/invalid_drives.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine_testing.h"
#include "tests/support/recording_ui.h"

namespace {

class InvalidDrivesTest : public EngineScene {};

TEST_F(InvalidDrivesTest, MissingDriveIsReportedAndEndsTheProgram) {
  RecordingUi ui;
  std::strcpy(directories_to_scan, "C:\\;D:\\DB");
  EXPECT_EQ(InvalidDrives(), 0);
  EXPECT_TRUE(ui.boxes.empty());

  // Q: and R: are both missing, yet one box appears: the scan answers with the first missing entry
  // and looks no further.
  std::strcpy(directories_to_scan, "C:\\;Q:\\;R:\\");
  EXPECT_EQ(FirstMissingDrive(directories_to_scan), 'Q');
  EXPECT_EQ(InvalidDrives(), 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].owned);
  EXPECT_EQ(ui.boxes[0].text, "#116");  // no message file: the number
  EXPECT_EQ(ui.boxes[0].caption, "#40");
  EXPECT_EQ(ui.close_requests, 1);
  EXPECT_EQ(ui.quit_codes, std::vector<int>{1});
}

TEST_F(InvalidDrivesTest, EntriesAfterEachSemicolon) {
  EXPECT_EQ(FirstMissingDrive(""), 0);  // the end of the text names no drive
  EXPECT_EQ(FirstMissingDrive("C:\\;"), 0);
  EXPECT_EQ(FirstMissingDrive("c:\\dos;d:"), 0);
  EXPECT_EQ(FirstMissingDrive("C:\\;;D:\\"), ';');  // an empty entry names no drive
  EXPECT_EQ(FirstMissingDrive("X:\\"), 'X');
}

}  // namespace
