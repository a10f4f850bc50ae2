/*
 * Tests both ways to a password: one already given, which is upper-cased and in DES mode perhaps
 * doubled, and one typed at the prompt. Password and flags are globals, so the fixture resets them
 * before and after each test.
 */
#include "run/password.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/flags.h"
#include "config/run_settings.h"
#include "tests/support/recording_ui.h"

class GetPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfigForTests(); }
  void TearDown() override { ResetConfigForTests(); }
  RecordingUi ui;
};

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
  // In DES mode 8 characters become 16 and 10 become 20, while 16 reach the limit and stay as they
  // are.
  for (const Case& c : cases) {
    flags.signature_mode = c.mode;
    std::strcpy(Password, c.given);
    EXPECT_EQ(1, GetPassword());
    EXPECT_STREQ(c.result, Password) << c.given;
  }
  EXPECT_EQ(0, ui.password_prompts);
}

TEST_F(GetPasswordTest, ShortPasswordOpensThePromptWhichRefusesShortAnswersAndNeverDoubles) {
  flags.signature_mode = SIGN_DES;
  // Seven characters are one short of PASSWORD_MIN, so the given text is dropped for the prompt.
  std::strcpy(Password, "seven77");
  ui.passwords = {"short", "longenough"};
  EXPECT_EQ(1, GetPassword());
  // Ten characters would be doubled in DES mode had they been given beforehand; the prompt's path
  // only upper-cases them.
  EXPECT_STREQ("LONGENOUGH", Password);
  EXPECT_EQ(2, ui.password_prompts);
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ("#32", ui.boxes[0].text);
  EXPECT_EQ("ERROR", ui.boxes[0].caption);
  EXPECT_FALSE(ui.boxes[0].owned);
}

TEST_F(GetPasswordTest, CancelledPromptAnswersZero) {
  // No answer is queued in the recorder, so the one prompt ends as cancelled.
  EXPECT_EQ(0, GetPassword());
  EXPECT_EQ(1, ui.password_prompts);
}
