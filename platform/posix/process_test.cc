/*
 * Runs small system programs through StartAndWait and checks the number it answers: the exit code,
 * 128 plus the signal for a killed program, or -1 when nothing was started.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

namespace {

TEST(StartAndWait, ExitCodes) {
  const char* t[] = {"true", nullptr};
  EXPECT_EQ(StartAndWait("/bin/true", t), 0);
  const char* f[] = {"false", nullptr};
  EXPECT_EQ(StartAndWait("/bin/false", f), 1);
  const char* s[] = {"sh", "-c", "exit 7", nullptr};
  EXPECT_EQ(StartAndWait("/bin/sh", s), 7);
  // The shell kills itself, so there is no exit code to pass on and the answer is 137.
  const char* k[] = {"sh", "-c", "kill -9 $$", nullptr};
  EXPECT_EQ(StartAndWait("/bin/sh", k), 128 + 9);
}

TEST(StartAndWait, ProgramsThatCannotStart) {
  const char* a[] = {"x", nullptr};
  EXPECT_EQ(StartAndWait("/nonexistent/program", a), -1);
  EXPECT_EQ(StartAndWait("true", a), -1) << "no search path";
  EXPECT_EQ(StartAndWait(nullptr, a), -1);
  const char* none[] = {nullptr};
  EXPECT_EQ(StartAndWait("/bin/true", none), -1);
}

TEST(StartAndWait, ArgumentsReachTheProgramUnchanged) {
  // No shell stands between: metacharacters arrive as plain text.
  const char* hostile = "a;b $(touch /tmp/x) `id` | > *";
  // The "sh" after the script becomes $0; the two strings after it are $1 and $2.
  const char* argv[] = {"sh", "-c", "test \"$1\" = \"$2\"", "sh", hostile, hostile, nullptr};
  EXPECT_EQ(StartAndWait("/bin/sh", argv), 0);
  const char* differ[] = {"sh", "-c", "test \"$1\" = \"$2\"", "sh", hostile, "other", nullptr};
  EXPECT_EQ(StartAndWait("/bin/sh", differ), 1);
}

}  // namespace
