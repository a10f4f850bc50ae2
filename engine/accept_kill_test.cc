// A process accepting a changed program into both databases is ended at
// every step of the accept in turn, and killed at random moments of a run
// of accepts. Whatever it leaves, the next open makes of it the whole old
// pair or the whole new one (finishing or undoing the accept), the pair
// passes its password check, and nothing of the accept is left beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/accept_pair.h"
#include "engine/engine_testing.h"
#include "fingerprint/finger_auth_testing.h"
#include "platform/fault_injection.h"
#include "tests/support/killed_child.h"
#include "tests/support/test_programs.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kFirst = MakeComProgram(1400, 0x50, 11);
const std::string kSecond = MakeComProgram(1500, 0x60, 12);

// Two pairs are the same state when they agree but for the generation the
// fingerprint database's block counts (every accept raises it); that the
// block holds is checked on its own.
struct Pair {
  std::string finger, repair;
  bool operator==(const Pair& o) const {
    return finger_testing::Unsealed(finger) == finger_testing::Unsealed(o.finger) && repair == o.repair;
  }
};

class AcceptEnded : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    Put("A.COM", kFirst);
    Put("B.EXE", MakeExeProgram(2, 0, 0x10, 5000, 2));
    CreateOk();
    // Accepting the second version and then the first again gives the two
    // states an accept goes between from then on.
    ASSERT_EQ(AcceptInProcess(kSecond), 1);
    with_second = Now();
    ASSERT_EQ(AcceptInProcess(kFirst), 1);
    with_first = Now();
    ASSERT_EQ(AcceptInProcess(kSecond), 1);
    ASSERT_TRUE(Now() == with_second) << "the accepts must go round between two states";
    listing = NamesIn("d");
  }
  Pair Now() { return {dir.Read("d/FINGERP.SNF"), dir.Read("d/GENREP.SNR")}; }
  void Set(const Pair& p) {
    dir.Write("d/FINGERP.SNF", p.finger);
    dir.Write("d/GENREP.SNR", p.repair);
  }
  int AcceptInProcess(const std::string& version) {
    Put("A.COM", version);
    HFINGERFILE* h = Verify();
    if (!h) return 0;
    UF_ERROR error = UF_NONE;
    const int accepted = UpdateFile(h, "C:\\A.COM", UT_CHANGED, &error);
    DestroyVerifyEngine(h);
    return accepted;
  }
  // Opens what a child left as a new run would: answers what the open made
  // of an ended accept, after checking that the pair is whole and passes.
  int OpenLeft() {
    NewProcess();
    CommonSettings();
    LOADFINGER code = LF_NO_MEMORY;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
    EXPECT_EQ(code, LF_OK);
    if (!h) return -1;
    const int recovered = h->accept_recovered;
    EXPECT_EQ(InitFinger(h, ScenePassword), 1) << "the pair left must pass its password check";
    DestroyVerifyEngine(h);
    CreateSettings();
    const Pair left = Now();
    EXPECT_TRUE(left == with_first || left == with_second) << "a pair of two different states";
    EXPECT_EQ(NamesIn("d"), listing) << "something of the accept was left beside the databases";
    return recovered;
  }

  // Ended before its first rename, the accept has its two copies beside
  // the databases and the marker that names them, byte for byte.
  void ExpectMarkerNamesTheCopies() {
    std::string marker, finger_copy, repair_copy;
    for (const std::string& n : NamesIn("d")) {
      if (n.rfind("FINGERP.SNF.ACC", 0) == 0) marker = dir.Read("d/" + n);
      if (n.rfind("FINGERP.SNF.UPD", 0) == 0) finger_copy = n.substr(15);
      if (n.rfind("GENREP.SNR.UPD", 0) == 0) repair_copy = n.substr(14);
    }
    ASSERT_EQ(finger_copy.size(), 6u);
    ASSERT_EQ(repair_copy.size(), 6u);
    EXPECT_EQ(marker, "ACCEPT\nR " + repair_copy + "\nF " + finger_copy + "\nEND\n");
  }

  Pair with_first, with_second;
  Strings listing;
};

TEST_F(AcceptEnded, AtEveryStepTheNextOpenFindsTheOldOrTheNewPair) {
  int finished = 0, undone = 0, whole = 0;
  for (FaultOp op : {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_RENAME}) {
    for (int nth = 1;; ++nth) {
      ASSERT_LT(nth, 40);
      SCOPED_TRACE(testing::Message() << "ended at call " << nth << " of fault " << op);
      Set(with_second);
      Put("A.COM", kFirst);
      const int code = ExitCodeOfChild([&]() {
        HFINGERFILE* h = Verify();
        if (!h) return 2;
        FaultEndProcessAtNth(op, nth);
        UF_ERROR error = UF_NONE;
        return UpdateFile(h, "C:\\A.COM", UT_CHANGED, &error) ? 0 : 1;
      });
      ASSERT_TRUE(code == 86 || code == 0) << "the accept failed by itself: " << code;
      if (op == FAULT_RENAME && nth == 1) ExpectMarkerNamesTheCopies();
      const int recovered = OpenLeft();
      if (code == 0) {
        EXPECT_TRUE(Now() == with_first) << "a finished accept is in place";
        break;
      }
      if (recovered == ACCEPT_FINISHED) ++finished;
      if (recovered == ACCEPT_UNDONE) ++undone;
      if (recovered == ACCEPT_NONE) ++whole;
    }
  }
  EXPECT_GT(finished, 0) << "some step lies between the two databases' renames";
  EXPECT_GT(undone, 0) << "some step lies inside the marker's writing";
  EXPECT_GT(whole, 0);
}

// Where the fingerprint copy takes its name by a swap (a platform that
// cannot rename over a file), a run ended inside the swap leaves the
// database only under its aside name; the next open finishes the accept.
TEST_F(AcceptEnded, AnEndInsideTheSwapOfTheFingerprintDatabaseIsFinished) {
  int finished = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 10);
    SCOPED_TRACE(testing::Message() << "ended at rename " << nth);
    Set(with_second);
    Put("A.COM", kFirst);
    const int code = ExitCodeOfChild([&]() {
      HFINGERFILE* h = Verify();
      if (!h) return 2;
      FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 3);  // the fingerprint copy's
      FaultEndProcessAtNth(FAULT_RENAME, nth);
      UF_ERROR error = UF_NONE;
      return UpdateFile(h, "C:\\A.COM", UT_CHANGED, &error) ? 0 : 1;
    });
    ASSERT_TRUE(code == 86 || code == 0) << "the accept failed by itself: " << code;
    const bool database_aside = !std::filesystem::exists(dir.Native("d/FINGERP.SNF"));
    const int recovered = OpenLeft();
    if (code == 0) break;
    if (database_aside) {
      EXPECT_EQ(recovered, ACCEPT_FINISHED);
      EXPECT_TRUE(Now() == with_first);
      ++finished;
    }
  }
  EXPECT_EQ(finished, 1) << "one rename of the swap leaves the database aside";
}

TEST_F(AcceptEnded, AHundredKillsNeverLeaveATornPair) {
  std::mt19937 random(2027);
  int saw_first = 0, saw_second = 0, recovered = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const bool first_now = Now() == with_first;
    const KilledChild run = RunAndKill(
        [&](int report) {
          HFINGERFILE* h = Verify();
          if (!h) _exit(2);
          // Each accept flips the state the pair is in.
          for (int i = 0; i < 1000000; ++i) {
            Put("A.COM", (i % 2 == 0) == first_now ? kSecond : kFirst);
            UF_ERROR error = UF_NONE;
            if (!UpdateFile(h, "C:\\A.COM", UT_CHANGED, &error)) _exit(3);
            if (write(report, "a", 1) != 1) _exit(4);
          }
        },
        random() % 3, std::chrono::microseconds(random() % 4000));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.reported) << "no report arrived in time";
    ASSERT_TRUE(run.killed) << "the child ended by itself: " << run.exit_code;
    if (OpenLeft() != ACCEPT_NONE) ++recovered;
    (Now() == with_first ? saw_first : saw_second)++;
  }
  EXPECT_GT(saw_first, 0);
  EXPECT_GT(saw_second, 0);
  std::printf("100 kills: %d left the first state, %d the second; %d opens finished or undid an accept\n",
              saw_first, saw_second, recovered);
}

}  // namespace
