// What the next open makes of each state an ended accept can leave beside
// the two databases: it finishes an accept whose marker is whole, undoes
// one whose marker became the undo marker, and drops one whose marker was
// never whole, so that the pair is always the old or the new one.
#include "engine/accept_pair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fault_injection.h"
#include "tests/support/scratch_dir.h"

namespace {

const char kMarker[] = "ACCEPT\nR RRRRRR\nF FFFFFF\nEND\n";

struct LeftState {
  const char* what;
  const char* marker_name;  // beside the fingerprint database
  const char* marker;
  const char* finger;  // what stands under the databases' names ("" none)
  const char* repair;
  bool finger_copy, repair_copy;  // the new copies still there
  const char* aside;              // the old repair database moved aside (null none)
  ACCEPT_RECOVERY answer;
  const char* finger_after;
  const char* repair_after;
};

const LeftState kStates[] = {
    {"marker half written", "F.ACCQWERTY", "ACCEPT\nR RRR", "old F", "old R", true, true, "", ACCEPT_UNDONE,
     "old F", "old R"},
    {"marker empty", "F.ACCQWERTY", "", "old F", "old R", true, true, nullptr, ACCEPT_UNDONE, "old F",
     "old R"},
    {"whole marker, nothing renamed", "F.ACCQWERTY", kMarker, "old F", "old R", true, true, "",
     ACCEPT_FINISHED, "new F", "new R"},
    {"old repair database aside", "F.ACCQWERTY", kMarker, "old F", "", true, true, "old R", ACCEPT_FINISHED,
     "new F", "new R"},
    {"repair database renamed", "F.ACCQWERTY", kMarker, "old F", "new R", true, false, "old R",
     ACCEPT_FINISHED, "new F", "new R"},
    {"fingerprint database only aside", "F.ACCQWERTY", kMarker, "", "new R", true, false, "old R",
     ACCEPT_FINISHED, "new F", "new R"},
    {"both renamed", "F.ACCQWERTY", kMarker, "new F", "new R", false, false, "old R", ACCEPT_FINISHED,
     "new F", "new R"},
    {"undo before the old repair database is back", "F.UNDQWERTY", kMarker, "old F", "new R", true, false,
     "old R", ACCEPT_UNDONE, "old F", "old R"},
    {"undo after it is back", "F.UNDQWERTY", kMarker, "old F", "old R", true, false, nullptr, ACCEPT_UNDONE,
     "old F", "old R"},
};

class AcceptLeft : public ::testing::Test {
 protected:
  void SetUp() override { FaultReset(); }
  std::string Path(const std::string& name) const { return dir.Native(name); }
  bool Has(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  ScratchDir dir;
};

TEST_F(AcceptLeft, TheNextOpenMakesAWholePairOfEveryState) {
  for (const LeftState& s : kStates) {
    SCOPED_TRACE(s.what);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
    dir.Write(s.marker_name, s.marker);
    if (*s.finger) dir.Write("F", s.finger);
    if (*s.repair) dir.Write("R", s.repair);
    if (s.finger_copy) dir.Write("F.UPDFFFFFF", "new F");
    if (s.repair_copy) dir.Write("R.UPDRRRRRR", "new R");
    if (s.aside) dir.Write("R.OLDQWERTY", s.aside);
    EXPECT_EQ(AcceptMarkersBeside(Path("F").c_str()), 1);
    EXPECT_EQ(FinishInterruptedAccept(Path("F").c_str(), Path("R").c_str()), s.answer);
    EXPECT_EQ(dir.Read("F"), s.finger_after);
    EXPECT_EQ(dir.Read("R"), s.repair_after);
    EXPECT_FALSE(Has(s.marker_name));
    EXPECT_FALSE(Has("R.OLDQWERTY"));
    EXPECT_EQ(AcceptMarkersBeside(Path("F").c_str()), 0);
    if (s.answer == ACCEPT_FINISHED) {
      EXPECT_FALSE(Has("F.UPDFFFFFF") || Has("R.UPDRRRRRR")) << "the copies are in place";
    }
  }
}

// A copy the marker names that cannot be renamed now keeps the marker:
// the open refuses the pair rather than read half of it.
TEST_F(AcceptLeft, ACopyThatCannotBeRenamedKeepsTheMarker) {
  dir.Write("F.ACCQWERTY", kMarker);
  dir.Write("F", "old F");
  dir.Write("R", "new R");
  dir.Write("F.UPDFFFFFF", "new F");
  FaultFailNth(FAULT_RENAME, 1);
  EXPECT_EQ(FinishInterruptedAccept(Path("F").c_str(), Path("R").c_str()), ACCEPT_STUCK);
  EXPECT_TRUE(Has("F.ACCQWERTY"));
  EXPECT_EQ(FinishInterruptedAccept(Path("F").c_str(), Path("R").c_str()), ACCEPT_FINISHED);
  EXPECT_EQ(dir.Read("F"), "new F");
}

}  // namespace
