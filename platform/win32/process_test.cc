#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/guard.h"
#include "platform/program_file.h"
#include "platform/win32/win32_testing.h"

namespace {

using W32ProcessTest = Win32Scene;

// The kit's memory scanner beside the test program (kit/) writes its digit
// to the file after /CF=: blanks in that path reach it whole.
TEST_F(W32ProcessTest, ArgumentsReachTheProgramWholeAndItsExitCodeComesBack) {
  std::filesystem::create_directories(dir.Native("with blank"));
  const std::string cf = "/CF=" + dir.Native("with blank") + "\\RESULT.TXT";
  const char* argv[] = {SENTRINE_QUORIX32, "/NOMEM", cf.c_str(), nullptr};
  EXPECT_EQ(1, StartAndWait(SENTRINE_QUORIX32, argv));  // not asked to check memory
  EXPECT_EQ("1", dir.Read("with blank/RESULT.TXT"));
  const char* missing[] = {"C:\\NOPE.EXE", nullptr};
  EXPECT_EQ(-1, StartAndWait("C:\\NOPE.EXE", missing));
}

TEST(W32ProgramFile, IsTheRunningProgram) {
  char out[260];
  ASSERT_EQ(1, ProgramFile("ignored", out));
  EXPECT_NE(std::string::npos, std::string(out).find("platform_tests.exe")) << out;
}

// The guard's switch reaches rwabs32.dll beside the test program, which
// keeps each letter's state in the file its setting names.
TEST_F(W32ProcessTest, TheGuardSwitchReachesTheKitLibrary) {
  SetEnv("RWABS32_GUARD", dir.Native("guard.txt"));
  unsigned short status = 7;
  CallGuard('R', ',', &status);
  EXPECT_EQ(0, status);
  CallGuard('G', ',', &status);
  EXPECT_EQ("G=off\nR=off\n", dir.Read("guard.txt"));
  CallGuard('R', '?', &status);
  EXPECT_EQ("G=off\nR=on\n", dir.Read("guard.txt"));
}

}  // namespace
