/*
 * Drives the window handlers against a recording front end and checks what they did to it and to
 * exit_pressed. The run state is global, so the fixture resets it before and after each test.
 */
#include "run/window_commands.h"

#include <gtest/gtest.h>

#include "run/run_state.h"
#include "tests/support/recording_ui.h"

class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunForTests(); }
  void TearDown() override { ResetRunForTests(); }
  RecordingUi ui;
};

TEST_F(WindowCommands, FirstCloseDuringARunOnlyStopsIt) {
  EXPECT_EQ(0, S2_OnClose());
  EXPECT_EQ(1, exit_pressed);
  // The first call set the flag, so this one lets the window close.
  EXPECT_EQ(1, S2_OnClose());
}

TEST_F(WindowCommands, CancelAsksBeforeStoppingAndPostsCloseAfterTheRun) {
  // No message file: the question cannot be asked, nothing stops.
  S2_OnCommand(IDC_CANCEL, 0);
  EXPECT_EQ(0, exit_pressed);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.enabled[IDC_CANCEL]);
  EXPECT_FALSE(ui.enabled[IDC_REPAIR]);

  exit_pressed = 1;
  S2_OnCommand(IDC_EXIT, 0);
  EXPECT_EQ(1, ui.close_requests);
}

TEST_F(WindowCommands, DestroyEndsTheLoopWithZero) {
  S2_OnDestroy();
  EXPECT_EQ((std::vector<int>{0}), ui.quit_codes);
}
