/*
 * Runs PlatformReplace with FAULT_NO_ATOMIC_REPLACE armed, as on a platform that cannot rename
 * over an existing file. Each test then checks both the contents and the number of files, since a
 * forgotten aside file would not show in the contents.
 */
#include "platform/replace_swap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fault_injection.h"
#include "platform/stdio_file.h"
#include "tests/support/scratch_dir.h"

namespace {

int FilesIn(const std::string& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

}  // namespace

// Faults are global state, so they are reset before and after each test.
class ReplaceWithoutAtomicRename : public ::testing::Test {
 protected:
  void SetUp() override {
    FaultReset();
    dir.Write("DB", "old database");
    dir.Write("NEW", "new database");
    // Armed for one replace only; a test that replaces again must arm it again.
    FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 1);
  }
  void TearDown() override { FaultReset(); }
  ScratchDir dir;
};

TEST_F(ReplaceWithoutAtomicRename, SwapsThroughAnAsideNameAndLeavesNothingBehind) {
  EXPECT_EQ(1, PlatformReplace(dir.Native("NEW").c_str(), dir.Native("DB").c_str()));
  EXPECT_EQ("new database", dir.Read("DB"));
  EXPECT_EQ(1, FilesIn(dir.path()));
}

TEST_F(ReplaceWithoutAtomicRename, AFailedRenameLeavesTheDatabaseUnderItsOwnName) {
  // Whichever rename fails, DB and NEW must both survive unchanged, which also lets the second
  // round start without writing them anew.
  for (int failing = 1; failing <= 2; ++failing) {
    FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 1);
    FaultFailNth(FAULT_RENAME, failing);
    EXPECT_EQ(0, PlatformReplace(dir.Native("NEW").c_str(), dir.Native("DB").c_str())) << failing;
    EXPECT_EQ("old database", dir.Read("DB")) << failing;
    EXPECT_EQ("new database", dir.Read("NEW")) << failing;
    EXPECT_EQ(2, FilesIn(dir.path())) << failing;
  }
}

// With no file at the target there is nothing to move aside: the new file
// simply takes the name (putting an old database back after it was moved
// aside depends on this).
TEST_F(ReplaceWithoutAtomicRename, ATargetThatIsNotThereIsSimplyTaken) {
  std::filesystem::remove(dir.Native("DB"));
  EXPECT_EQ(1, PlatformReplace(dir.Native("NEW").c_str(), dir.Native("DB").c_str()));
  EXPECT_EQ("new database", dir.Read("DB"));
  EXPECT_EQ(1, FilesIn(dir.path()));
}
