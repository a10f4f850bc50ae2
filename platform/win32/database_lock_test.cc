#include "platform/database_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32/win32_testing.h"

namespace {

using DatabaseLockTest = Win32Scene;

// One holder at a time; a directory under the lock's name is no lock file
// and counts as in use instead of letting the run go on unlocked.
TEST_F(DatabaseLockTest, HeldOnceAndANameTakenByADirectoryIsInUse) {
  DATABASE_LOCK_RESULT r = DBLOCK_UNAVAILABLE;
  DatabaseLock* lock = TakeDatabaseLock("C:\\FINGERP.SNF", &r);
  ASSERT_EQ(r, DBLOCK_TAKEN);
  EXPECT_EQ(TakeDatabaseLock("C:\\FINGERP.SNF", &r), nullptr);
  EXPECT_EQ(r, DBLOCK_BUSY);
  ReleaseDatabaseLock(lock);

  std::filesystem::create_directories(dir.Native("c/OTHER.SNF.lock"));
  r = DBLOCK_TAKEN;
  EXPECT_EQ(TakeDatabaseLock("C:\\OTHER.SNF", &r), nullptr);
  EXPECT_EQ(r, DBLOCK_BUSY);
  EXPECT_EQ(TakeDatabaseLock("C:\\NO\\DIR\\X.SNF", &r), nullptr);
  EXPECT_EQ(r, DBLOCK_UNAVAILABLE);
}

}  // namespace
