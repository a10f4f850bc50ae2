#include "platform/database_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/posix/non_files_testing.h"
#include "platform/posix/scoped_env.h"
#include "platform/temp_file.h"
#include "tests/support/scratch_dir.h"

namespace {

// Whether a child process can take the lock (its answer as exit code).
int ChildResult(const std::string& db) {
  pid_t pid = fork();
  if (pid == 0) {
    DATABASE_LOCK_RESULT r = DBLOCK_UNAVAILABLE;
    DatabaseLock* lock = TakeDatabaseLock(db.c_str(), &r);
    ReleaseDatabaseLock(lock);
    // _exit leaves without running destructors or exit handlers, so the child never runs those of
    // the objects it copied from the parent.
    _exit(static_cast<int>(r));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DatabaseLock, HeldByOneProcessTheOtherIsRefusedAtOnce) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("D=" + dir.path()).c_str());
  DATABASE_LOCK_RESULT r = DBLOCK_UNAVAILABLE;
  DatabaseLock* lock = TakeDatabaseLock("D:\\FINGERP.SNF", &r);
  ASSERT_EQ(r, DBLOCK_TAKEN);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(access(dir.Native("FINGERP.SNF.lock").c_str(), F_OK), 0);
  // The child inherits the parent's descriptor, yet it opens the lock file anew, and flock treats
  // that open as a rival.
  EXPECT_EQ(ChildResult("D:\\FINGERP.SNF"), DBLOCK_BUSY);
  EXPECT_EQ(ChildResult("D:\\OTHER.SNF"), DBLOCK_TAKEN) << "another database is another lock";
  ReleaseDatabaseLock(lock);
  EXPECT_EQ(ChildResult("D:\\FINGERP.SNF"), DBLOCK_TAKEN);
  // No place for a lock file.
  EXPECT_EQ(TakeDatabaseLock("D:\\NO\\DIR\\X.SNF", &r), nullptr);
  EXPECT_EQ(r, DBLOCK_UNAVAILABLE);
  EXPECT_EQ(TakeDatabaseLock("Q:\\X.SNF", &r), nullptr);
  EXPECT_EQ(r, DBLOCK_UNAVAILABLE);
}

// A lock name taken by something other than a file must not let the run go
// on unlocked (two such runs would both write): it counts as in use. Each
// thing stands under the lock's name.
TEST(DatabaseLock, ANameTakenByANonFileCountsAsInUse) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("D=" + dir.path()).c_str());
  dir.Write("target", "x");
  const std::string lock = dir.Native("FINGERP.SNF.lock");
  for (const NonFile& c : kNonFiles) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(lock);
    ASSERT_EQ(c.make(lock, dir.Native("target")), 0);
    DATABASE_LOCK_RESULT r = DBLOCK_TAKEN;
    EXPECT_EQ(TakeDatabaseLock("D:\\FINGERP.SNF", &r), nullptr);
    EXPECT_EQ(r, DBLOCK_BUSY);
  }
  EXPECT_EQ(dir.Read("target"), "x");
  std::filesystem::remove_all(lock);
  EXPECT_EQ(ChildResult("D:\\FINGERP.SNF"), DBLOCK_TAKEN);
}

TEST(Leftovers, OnlyTheFilesMadeBesideThatDatabaseAreRemoved) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("D=" + dir.path()).c_str());
  char made[260];
  ASSERT_EQ(CreateTempFileBeside("D:\\FP.SNF", "UPD", made), 1);
  ASSERT_EQ(CreateTempFileBeside("D:\\FP.SNF", "FIN", made), 1);
  ASSERT_EQ(CreateTempFileBeside("D:\\FP.SNF", "OLD", made), 1);
  ASSERT_EQ(CreateTempFileBeside("D:\\FP2.SNF", "UPD", made), 1);
  dir.Write("FP.SNF", "db");
  // This name has the UPD ending but no generated part after it, so it must survive.
  dir.Write("FP.SNF.UPD", "too short to be one");
  EXPECT_EQ(RemoveLeftoversBeside("D:\\fp.snf"), 2) << "the UPD and FIN files, the name's case aside";
  std::set<std::string> left;
  // Ten characters drop the generated tail: "FP.SNF.OLD" is kept whole, and the other database's
  // file is cut to "FP2.SNF.UP".
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    left.insert(e.path().filename().string().substr(0, 10));
  // The database, its swap copy, the short name and the other database's file.
  EXPECT_EQ(left, (std::set<std::string>{"FP.SNF", "FP.SNF.OLD", "FP.SNF.UPD", "FP2.SNF.UP"}));
}

}  // namespace
