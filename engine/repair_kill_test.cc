// A process repairing a changed program is ended at every step of the
// repair in turn, and killed at random moments of a run of repairs.
// Whatever it leaves, the program exists under its name, whole, as the
// changed or as the repaired version; the next open recognises the repair
// that was interrupted, says which program it was, and removes what it left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_testing.h"
#include "platform/fault_injection.h"
#include "tests/support/killed_child.h"
#include "tests/support/test_programs.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kProgram = MakeComProgram(20000, 0x120, 21);
const std::string kInfected = InfectAppend(kProgram, false, 900, 22);

class RepairEnded : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    Put("P.COM", kProgram);
    CreateOk();
    c_listing = NamesIn("c");
    d_listing = NamesIn("d");
  }
  // What a child left: the program whole, and after the next open nothing
  // beside it or the databases. Answers the program the open named.
  std::string Check() {
    const std::string left = Get("P.COM");
    EXPECT_TRUE(left == kProgram || left == kInfected) << "the program is gone or torn: " << left.size();
    NewProcess();
    CommonSettings();
    LOADFINGER code = LF_NO_MEMORY;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
    EXPECT_EQ(code, LF_OK);
    std::string named;
    if (h) named = h->repair_interrupted;
    DestroyVerifyEngine(h);
    CreateSettings();
    EXPECT_EQ(NamesIn("c"), c_listing);
    EXPECT_EQ(NamesIn("d"), d_listing);
    return named;
  }
  Strings c_listing, d_listing;
};

TEST_F(RepairEnded, AtEveryStepTheProgramStaysWholeUnderItsName) {
  int noticed = 0;
  for (FaultOp op : {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_RENAME}) {
    for (int nth = 1;; ++nth) {
      ASSERT_LT(nth, 60);
      SCOPED_TRACE(testing::Message() << "ended at call " << nth << " of fault " << op);
      Put("P.COM", kInfected);
      const int code = ExitCodeOfChild([&]() {
        HFINGERFILE* h = Verify();
        if (!h) return 2;
        FaultEndProcessAtNth(op, nth);
        RF_ERROR error = RF_FAILED;
        return RepairFile(h, "C:\\P.COM", &error) ? 0 : 1;
      });
      ASSERT_TRUE(code == 86 || code == 0) << "the repair failed by itself: " << code;
      const std::string named = Check();
      if (code == 0) {
        EXPECT_EQ(Get("P.COM"), kProgram);
        EXPECT_EQ(named, "");
        break;
      }
      if (!named.empty()) {
        EXPECT_EQ(named, "C:\\P.COM");
        ++noticed;
      }
    }
  }
  EXPECT_GT(noticed, 0) << "no step lay inside the repair";
}

// Where the platform cannot rename over a file the candidate takes the
// program's name by a swap; a run ended inside it leaves the changed
// program aside, and the next open puts it back under its name.
TEST_F(RepairEnded, AnEndInsideTheSwapPutsTheProgramBack) {
  int aside = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 10);
    SCOPED_TRACE(testing::Message() << "ended at rename " << nth);
    Put("P.COM", kInfected);
    const int code = ExitCodeOfChild([&]() {
      HFINGERFILE* h = Verify();
      if (!h) return 2;
      FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 1);
      FaultEndProcessAtNth(FAULT_RENAME, nth);
      RF_ERROR error = RF_FAILED;
      return RepairFile(h, "C:\\P.COM", &error) ? 0 : 1;
    });
    ASSERT_TRUE(code == 86 || code == 0) << "the repair failed by itself: " << code;
    if (!std::filesystem::exists(dir.Native("c/P.COM"))) ++aside;
    NewProcess();
    CommonSettings();
    LOADFINGER open = LF_NO_MEMORY;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &open);
    EXPECT_EQ(open, LF_OK);
    DestroyVerifyEngine(h);
    CreateSettings();
    const std::string left = Get("P.COM");
    EXPECT_TRUE(left == kProgram || left == kInfected) << "the program is gone or torn: " << left.size();
    EXPECT_EQ(NamesIn("c"), c_listing);
    if (code == 0) break;
  }
  EXPECT_EQ(aside, 1) << "one rename of the swap leaves the program aside";
}

TEST_F(RepairEnded, AHundredKillsNeverLoseTheProgram) {
  std::mt19937 random(2028);
  int repaired = 0, changed = 0, noticed = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const KilledChild run = RunAndKill(
        [&](int report) {
          HFINGERFILE* h = Verify();
          if (!h) _exit(2);
          for (int i = 0; i < 1000000; ++i) {
            // Changed again by one rename, so that a kill never tears it here.
            dir.Write("c/INFECTED.TMP", kInfected);
            std::filesystem::rename(dir.Native("c/INFECTED.TMP"), dir.Native("c/P.COM"));
            SetTime("P.COM");
            RF_ERROR error = RF_FAILED;
            if (!RepairFile(h, "C:\\P.COM", &error)) _exit(3);
            if (write(report, "r", 1) != 1) _exit(4);
          }
        },
        random() % 3, std::chrono::microseconds(random() % 3000));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.reported) << "no report arrived in time";
    ASSERT_TRUE(run.killed) << "the child ended by itself: " << run.exit_code;
    std::filesystem::remove(dir.Native("c/INFECTED.TMP"));
    (Get("P.COM") == kProgram ? repaired : changed)++;
    if (!Check().empty()) ++noticed;
  }
  EXPECT_GT(noticed, 0);
  std::printf(
      "100 kills: the program left repaired %d times, changed %d times; %d interrupted repairs noticed\n",
      repaired, changed, noticed);
}

}  // namespace
