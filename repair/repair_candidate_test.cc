// The candidate's swap and its failures: whatever move or write fails, the
// file is never lost and the changed file is only deleted once the rebuilt
// one stands at its path.
#include "repair/repair_candidate.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "repair/file_repair_testing.h"
#include "tests/support/killed_child.h"
#include "tests/support/test_programs.h"

namespace {

const std::string kProgram = MakeComProgram(3000, 0x180, 51);
const std::string kInfected = InfectAppend(kProgram, false, 700, 52);

class RepairSwapTest : public FileRepairScene {
 protected:
  void SetUp() override {
    FileRepairScene::SetUp();
    Put("PROG.COM", kProgram);
    Record({"PROG.COM"});
    Put("PROG.COM", kInfected);
    before = DriveListing();
  }
  int Repair() {
    W32File file(Dos("PROG.COM").c_str(), -1);
    char side[260] = "";
    return reader->RepairFile(file, side, 0);
  }
  std::vector<std::string> before;
};

// The candidate takes the file's name in one rename; where the platform
// cannot rename over a file, a swap through an aside name does it in two.
// A failure of any of them fails the repair with the changed file back at
// its path and nothing else left.
TEST_F(RepairSwapTest, AFailedMoveLeavesTheChangedFileInPlace) {
  const struct {
    bool swap;
    int rename;
  } cases[] = {{false, 1}, {true, 1}, {true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.swap ? "swap, " : "rename, ") << c.rename);
    if (c.swap) FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 1);
    FaultFailNth(FAULT_RENAME, c.rename);
    EXPECT_EQ(Repair(), 0);
    EXPECT_EQ(Get("PROG.COM"), kInfected);
    EXPECT_EQ(DriveListing(), before);
    EXPECT_TRUE(TempListing().empty());
    FaultReset();
  }
  EXPECT_EQ(Repair(), 1) << "nothing was left that blocks a later repair";
  EXPECT_EQ(Get("PROG.COM"), kProgram);
}

TEST_F(RepairSwapTest, AFailedCandidateWriteOrSyncRepairsNothing) {
  for (FaultOp op : {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE}) {
    SCOPED_TRACE(op);
    FaultFailNth(op, 1);
    EXPECT_EQ(Repair(), 0);
    EXPECT_EQ(Get("PROG.COM"), kInfected);
    EXPECT_EQ(DriveListing(), before);
    EXPECT_TRUE(TempListing().empty());
    FaultReset();
  }
}

// The swap name lies in the file's own directory: a temporary directory on
// another volume takes no part in the swap, and the last move failing there
// still puts the changed file back.
TEST_F(RepairSwapTest, ATemporaryDirectoryOnAnotherVolumeTakesNoPartInTheSwap) {
#ifdef _WIN32
  GTEST_SKIP() << "no memory file system";
#else
  char made[] = "/dev/shm/sentrine-swap-XXXXXX";
  if (!mkdtemp(made)) GTEST_SKIP() << "no memory file system";
  struct Removed {
    std::string path;
    ~Removed() { std::filesystem::remove_all(path); }
  } other{made};
  if (std::filesystem::space(other.path).capacity == std::filesystem::space(dir.path()).capacity)
    GTEST_SKIP() << "not another volume";
  UseTempDirectory(other.path);
  EXPECT_EQ(Repair(), 1);
  EXPECT_EQ(Get("PROG.COM"), kProgram);
  EXPECT_EQ(DriveListing(), before);
  EXPECT_TRUE(TempListing().empty());

  // The rename failing leaves the changed file as it was.
  Put("PROG.COM", kInfected);
  FaultFailNth(FAULT_RENAME, 1);
  EXPECT_EQ(Repair(), 0);
  EXPECT_EQ(Get("PROG.COM"), kInfected);
  EXPECT_EQ(DriveListing(), before);
  EXPECT_TRUE(TempListing().empty());
#endif
}

}  // namespace

namespace {

#ifndef _WIN32
// Another user's process replaces every file that appears in a shared
// temporary directory by one of its own while a repair runs. The swap goes
// through a name in the program's own directory, so the attacker never sees
// the program on its way: the repaired file is the rebuilt one.
TEST_F(RepairSwapTest, ASecondProcessInTheTemporaryDirectoryCannotInstallItsFile) {
  ASSERT_EQ(0, chmod(temp_dir.c_str(), 01777));
  const std::string planted = "attacker's program";
  const pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  // The attacker ends with the test, whichever way the test ends.
  EndedWithScope ended{attacker};
  if (attacker == 0) {
    const std::string mine = temp_dir + "/.planted";
    for (;;) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(temp_dir, ec)) {
        if (e.path() == mine) continue;
        FILE* f = std::fopen(mine.c_str(), "wb");
        if (!f) continue;
        std::fwrite(planted.data(), 1, planted.size(), f);
        std::fclose(f);
        std::rename(mine.c_str(), e.path().c_str());
      }
    }
  }
  for (int round = 0; round < 20; ++round) {
    Put("PROG.COM", kInfected);
    ASSERT_EQ(Repair(), 1) << round;
    ASSERT_EQ(Get("PROG.COM"), kProgram) << round;
  }
  // Nothing of the repair ever lay in the temporary directory.
  for (const std::string& name : TempListing()) EXPECT_EQ(".planted", name);
}
#endif

}  // namespace
