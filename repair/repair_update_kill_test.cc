// A process applying repair-database updates is killed at random moments;
// the database it leaves must always open and be the one before or the one
// after the update that was interrupted, never a mixture, and each kill may
// leave at most the unfinished copy of that one update beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "repair/repair_db_testing.h"
#include "tests/support/killed_child.h"
#include "tests/support/test_programs.h"

namespace {

class RepairKillTest : public RepairDbScene {
 protected:
  void SetUp() override {
    RepairDbScene::SetUp();
    dir.Write("disk.img", Noise(512 * 4, 77));
    SetDisks(("0x80=" + dir.Native("disk.img")).c_str());
  }
};

// One step of the cycle the child goes round. A sector step seeds the
// pseudo-random filler stored behind the sector, so that the result is the
// same in every process.
struct Step {
  const char* what;
  std::function<int(RepairRead&)> run;
};

TEST_F(RepairKillTest, AKilledUpdateLeavesTheDatabaseBeforeOrAfterIt) {
  // Enough records that a rewrite takes a while: kills land inside the copy,
  // the flush and the replace, not only between updates.
  std::vector<std::string> files;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "P" + std::to_string(i) + ".COM";
    Put(name, MakeComProgram(600 + 7 * i, uint16_t(0x40 + i), uint32_t(i)));
    files.push_back(name);
  }
  for (int i = 0; i < 50; ++i) {
    const std::string name = "Q" + std::to_string(i) + ".EXE";
    Put(name, MakeExeProgram(2, 0, uint16_t(i), 900 + 11 * i, uint32_t(i + 500)));
    files.push_back(name);
  }
  Put("N.COM", MakeComProgram(700, 0x60, 9001));
  Put("M.COM", MakeComProgram(1200, 0x90, 9002));
  Put("Y.EXE", MakeExeProgram(3, 1, 2, 2500, 9003));
  Create(files, 2);

  auto sector = [](unsigned seed) {
    return [seed](RepairRead& r) {
      std::srand(seed);
      return r.UpdateSector(0x80, 0, 0, 1);
    };
  };
  auto add = [](const char* name, int how) {
    return [name, how](RepairRead& r) {
      W32FileReadOnly f(Dos(name).c_str(), -1);
      return how == 0 ? r.UpdateNew(f) : how == 1 ? r.UpdateACOM(f) : r.UpdateAnEXE(f);
    };
  };
  auto remove = [](const char* name) { return [name](RepairRead& r) { return r.UpdateDeleted(name); }; };
  // Each record added is removed again and the sector gets back the filler
  // it started with, so the cycle ends where it began and the child can go
  // round it as often as it lives; no two states of the cycle are alike.
  const std::vector<Step> cycle = {
      {"add N.COM (COM)", add("N.COM", 1)},  {"add Y.EXE (new)", add("Y.EXE", 0)},
      {"sector, filler 1", sector(1)},       {"remove N.COM", remove("C:\\N.COM")},
      {"add M.COM (new)", add("M.COM", 0)},  {"remove y.exe", remove("c:\\y.exe")},
      {"sector, filler 2", sector(2)},       {"add Y.EXE (EXE)", add("Y.EXE", 2)},
      {"remove M.COM", remove("C:\\M.COM")}, {"remove Y.EXE", remove("C:\\Y.EXE")},
  };
  const size_t L = cycle.size();

  // The states in the parent, before any child: state k is the database
  // after the first k steps, starting from the sector with filler 2.
  std::vector<std::string> states;
  {
    RepairRead r(Dos("REPAIR.DAT").c_str());
    ASSERT_EQ(r.valid, 1);
    ASSERT_EQ(sector(2)(r), 1);
    states.push_back(Db());
    for (size_t k = 0; k < L; ++k) {
      ASSERT_EQ(cycle[k].run(r), 1) << cycle[k].what;
      if (k + 1 < L) states.push_back(Db());
      ASSERT_NE(Db(), states[k]) << cycle[k].what << " changed nothing";
    }
    ASSERT_EQ(Db(), states[0]) << "the cycle must end where it began";
    ASSERT_EQ(std::set<std::string>(states.begin(), states.end()).size(), L);
  }
  std::set<std::string> known;
  for (const std::string& n : Listing("c")) known.insert(n);

  std::mt19937 random(4242);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t at = 0;  // index of the state the database is in
  int rounds = 0, left_before = 0, left_after = 0, copies_left = 0;
  for (; rounds < 40 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    SCOPED_TRACE(testing::Message() << "round " << rounds << ", from state " << at);
    // The child goes round the cycle from the state the last kill left and
    // reports the index of each state it puts in place; the kill lands after
    // a random number of finished updates, at a random moment of the next.
    const unsigned wait_for = random() % 4;
    const KilledChild run = RunAndKill(
        [&](int report) {
          RepairRead r(Dos("REPAIR.DAT").c_str());
          if (r.valid != 1) _exit(2);
          if (Db() != states[at]) _exit(3);
          size_t k = at;
          for (int i = 0; i < 1000000; ++i) {
            if (cycle[k].run(r) != 1) _exit(4);
            k = (k + 1) % L;
            const unsigned char byte = static_cast<unsigned char>(k);
            if (write(report, &byte, 1) != 1) _exit(5);
          }
        },
        wait_for, std::chrono::microseconds(random() % 4000));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.killed) << "the child ended by itself: " << run.exit_code;
    ASSERT_TRUE(run.reported) << "no report arrived in time";
    const size_t reported = run.reports.empty() ? at : run.reports.back();
    ASSERT_LT(reported, L);

    // Before or after the update in progress, byte for byte.
    const size_t after = (reported + 1) % L;
    const std::string left = Db();
    if (left == states[reported]) {
      at = reported;
      ++left_before;
    } else {
      ASSERT_TRUE(left == states[after])
          << "neither before nor after \"" << cycle[reported].what << "\", " << left.size() << " bytes";
      at = after;
      ++left_after;
    }
    {
      RepairRead r(Dos("REPAIR.DAT").c_str());
      ASSERT_EQ(r.valid, 1);
      repair_struct rec;
      EXPECT_EQ(r.GetCOMDataByName("C:\\P0.COM", rec), 1);
    }

    // At most one file more than before, the unfinished "UPD" copy of the
    // interrupted update beside the database; nothing in TMP.
    std::vector<std::string> extra;
    for (const std::string& n : Listing("c"))
      if (!known.count(n)) extra.push_back(n);
    ASSERT_LE(extra.size(), 1u) << extra.front() << ", " << extra.back();
    for (const std::string& n : extra) {
      EXPECT_NE(n.find(".UPD"), std::string::npos) << n;
      known.insert(n);
      ++copies_left;
    }
    EXPECT_TRUE(Listing("tmp").empty());
  }
  EXPECT_GE(rounds, 10) << "too few rounds in the time";
  EXPECT_GT(left_before, 0);
  // Copies left behind show that kills landed inside updates. They are
  // never taken for the database, and neither opening the database nor the
  // updates that follow remove them: their random names cannot tell whose
  // they are.
  EXPECT_GT(copies_left, 0);
  std::printf(
      "%d kills: %d left the state before the interrupted update, %d the state after; "
      "%d left a \"UPD\" copy\n",
      rounds, left_before, left_after, copies_left);
}

}  // namespace
