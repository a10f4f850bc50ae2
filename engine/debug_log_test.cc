/*
 * Checks the debug trace by reading DEBUG.DAT back, once after direct calls and once after a
 * create run with debug_flag set. The log opens in the current directory, so each test runs inside
 * the scene's own directory.
 */
#include "engine/debug_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/engine_testing.h"

namespace {

class DebugLogTest : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    previous_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    // Goes back before the base class tears down, so the process is no longer standing in the
    // scene's directory.
    std::filesystem::current_path(previous_dir);
    EngineScene::TearDown();
  }
  std::filesystem::path previous_dir;
};

TEST_F(DebugLogTest, FirstLineEmptiesTheLogLaterLinesAppend) {
  dir.Write("DEBUG.DAT", "from an earlier run\r\n");
  DDebug("C:\\A.COM");
  DDebug("C:\\B.EXE");
  EXPECT_EQ(dir.Read("DEBUG.DAT"), "C:\\A.COM\r\nC:\\B.EXE\r\n");
}

TEST_F(DebugLogTest, TheWalkLogsEveryFileItMeets) {
  Put("A.COM", "x");
  Put("README.TXT", "y");
  debug_flag = 1;
  CreateOk();
  std::string log = dir.Read("DEBUG.DAT");
  EXPECT_NE(log.find("C:\\A.COM\r\n"), std::string::npos);
  EXPECT_NE(log.find("C:\\README.TXT\r\n"), std::string::npos);
}

}  // namespace
