/*
 * Exercises the password step by presetting the globals Password, flags and subfunction, calling
 * GetPassword and reading Password back. Typed answers come from a queue in the recording user
 * interface; once it is empty, a prompt counts as cancelled. The settings are shared by the whole
 * program, so each test starts and ends with a reset.
 */
#include "run/password.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "config/flags.h"
#include "config/run_settings.h"
#include "tests/support/recording_ui.h"

class GetPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfigForTests(); }
  void TearDown() override { ResetConfigForTests(); }
  RecordingUi ui;
};

// A given password of eight or more characters skips the prompt. In DES mode ten letters are
// doubled to twenty, while sixteen already fill the block and stay as they are.
TEST_F(GetPasswordTest, GivenPasswordIsUpperCasedAndDoubledOnlyInDesModeBelowSixteen) {
  struct Case {
    int mode;
    const char* given;
    const char* result;
  } cases[] = {
      {SIGN_CHECKSUM, "secret12", "SECRET12"},
      {SIGN_DES, "secret12", "SECRET12SECRET12"},
      {SIGN_DES, "tenletters", "TENLETTERSTENLETTERS"},
      {SIGN_DES, "sixteenletters16", "SIXTEENLETTERS16"},
  };
  for (const Case& c : cases) {
    flags.signature_mode = c.mode;
    std::strcpy(Password, c.given);
    EXPECT_EQ(1, GetPassword());
    EXPECT_STREQ(c.result, Password) << c.given;
  }
  EXPECT_EQ(0, ui.password_prompts);
}

TEST_F(GetPasswordTest, ShortPasswordOpensThePromptWhichRefusesShortAnswersAndNeverDoubles) {
  // Seven characters are one below PASSWORD_MIN, so the preset text gives way to the prompt. DES
  // mode is set to show that the ten typed letters are not doubled.
  flags.signature_mode = SIGN_DES;
  std::strcpy(Password, "seven77");
  ui.passwords = {"short", "longenough"};
  EXPECT_EQ(1, GetPassword());
  EXPECT_STREQ("LONGENOUGH", Password);
  EXPECT_EQ(2, ui.password_prompts);
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ("#32", ui.boxes[0].text);
  EXPECT_EQ("ERROR", ui.boxes[0].caption);
  EXPECT_FALSE(ui.boxes[0].owned);
}

TEST_F(GetPasswordTest, CancelledPromptAnswersZero) {
  EXPECT_EQ(0, GetPassword());
  EXPECT_EQ(1, ui.password_prompts);
}

TEST_F(GetPasswordTest, ANewPasswordIsTypedTwiceWhereTheUserInterfaceAsksSo) {
  const struct {
    int run;  // subfunction
    bool confirms;
    std::deque<std::string> typed;
    int result;
    const char* password;
    // Counts every question: the mistyped row takes two rounds of two, so 4; the short answer is
    // refused before its repeat, so 1 + 2 = 3.
    int prompts;
    std::vector<std::string> boxes;
  } cases[] = {
      {0, true, {"longenough", "longenough"}, 1, "LONGENOUGH", 2, {}},
      // A typing error: both are asked for again.
      {0, true, {"longenough", "longenougj", "secondtry", "secondtry"}, 1, "SECONDTRY", 4, {"#147"}},
      // The signature takes a password upper-cased: letter case cannot differ.
      {0, true, {"longenough", "LONGENOUGH"}, 1, "LONGENOUGH", 2, {}},
      // Cancel at the second prompt cancels.
      {0, true, {"longenough"}, 0, "", 2, {}},
      // Too short is refused before the second prompt.
      {0, true, {"short", "longenough", "longenough"}, 1, "LONGENOUGH", 3, {"#32"}},
      // A verify run's password is not new; nor is asking twice wanted
      // everywhere.
      {1, true, {"longenough"}, 1, "LONGENOUGH", 1, {}},
      {0, false, {"longenough"}, 1, "LONGENOUGH", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.front() + " run " + std::to_string(c.run));
    // The fixture resets once per test, not per row; a password left by the row before would be
    // long enough to skip the prompt.
    ResetConfigForTests();
    RecordingUi recording;
    recording.confirms_new_password = c.confirms;
    recording.passwords = c.typed;
    subfunction = c.run;
    EXPECT_EQ(c.result, GetPassword());
    if (c.result) {
      EXPECT_STREQ(c.password, Password);
    }
    EXPECT_EQ(c.prompts, recording.password_prompts);
    std::vector<std::string> boxes;
    for (const auto& box : recording.boxes) boxes.push_back(box.text);
    EXPECT_EQ(c.boxes, boxes);
  }
}
