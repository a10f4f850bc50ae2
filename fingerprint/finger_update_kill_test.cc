// A process applying updates is killed at random moments; the database it
// leaves must always open and be the old or the new one, never a mixture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "config/run_settings.h"
#include "fingerprint/finger_auth_testing.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/finger_testing.h"
#include "tests/support/killed_child.h"

using namespace finger_testing;

namespace {

int AskPassword() {
  std::strcpy(Password, "SECRETPW");
  return 1;
}

class FingerKillTest : public FingerTest {};

TEST_F(FingerKillTest, AKilledUpdateLeavesTheOldOrTheNewDatabase) {
  CreateSettings();
  const std::string a = DosFile("A.COM", "first file");
  const std::string x = DosFile("X.COM", "the file added and removed again");
  {
    FingerCreate w(db().c_str());
    char pw[] = "SECRETPW";
    ASSERT_EQ(1, w.AddOptions(pw));
    W32FileReadOnly fa(a.c_str(), -1);
    ASSERT_EQ(1, w.AddFile(fa, 1));
    ASSERT_EQ(1, w.Finish());
  }
  // Adding X and removing it again goes back to the same bytes before the
  // authentication block (which only counts the generations on), so the
  // only states a run of such updates can leave are these two, each sealed.
  const std::string without_x = Unsealed(Bytes(db()));
  std::string with_x;
  {
    FingerRead r(db().c_str());
    ASSERT_EQ(1, r.LoadOptions(AskPassword));
    W32FileReadOnly fx(x.c_str(), -1);
    ASSERT_EQ(1, r.UpdateNew(fx));
    with_x = Unsealed(Bytes(db()));
    ASSERT_EQ(1, r.UpdateDeleted(x.c_str()));
    ASSERT_EQ(without_x, Unsealed(Bytes(db())));
  }

  std::mt19937 random(12345);
  int saw_old = 0, saw_new = 0;
  for (int round = 0; round < 40; ++round) {
    // The child reports each finished update, so that the kill lands after
    // a random number of them, at a random moment.
    const unsigned wait_for = random() % 4;
    const KilledChild run = RunAndKill(
        [&](int report) {
          FingerRead r(db().c_str());
          if (r.status != 0 || !r.LoadOptions(AskPassword)) _exit(2);
          // Whatever the last round left, each update flips the state.
          for (int i = 0; i < 1000000; ++i) {
            W32FileReadOnly fx(x.c_str(), -1);
            const bool present = r.CheckFile(nullptr, fx, 0) != FINGER_NEW;
            if (!(present ? r.UpdateDeleted(x.c_str()) : r.UpdateNew(fx))) _exit(3);
            if (write(report, "u", 1) != 1) _exit(4);
          }
        },
        wait_for, std::chrono::microseconds(random() % 3000));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.reported) << "no report arrived in time";
    ASSERT_TRUE(run.killed) << "the child ended by itself: " << run.exit_code;

    const std::string sealed = Bytes(db());
    ASSERT_TRUE(SealHolds(sealed, "SECRETPW")) << "round " << round;
    const std::string left = Unsealed(sealed);
    ASSERT_TRUE(left == without_x || left == with_x) << "round " << round << ", " << left.size() << " bytes";
    (left == with_x ? saw_new : saw_old)++;
    FingerRead r(db().c_str());
    ASSERT_EQ(0, r.status);
    EXPECT_EQ(1, r.LoadOptions(AskPassword));
    // A killed update may leave its unfinished copy; it never has the name.
    for (const std::string& e : Entries(scratch.Native("db")))
      if (e != "FINGERP.SNF") std::filesystem::remove(scratch.Native("db/" + e));
  }
  // The kills landed on both sides of the replace.
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0);
}

}  // namespace
