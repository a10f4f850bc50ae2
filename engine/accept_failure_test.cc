// An accept that fails at any step (the file gone or unreadable when it is
// accepted, any open, write, flush, close or rename of either database's
// copy failing, a disk with room for one copy only) answers 0 and leaves
// both databases byte for byte as they were, with nothing beside them; the
// same handle then accepts the same finding once nothing fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/accept_pair.h"
#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "platform/disk.h"
#include "platform/fault_injection.h"
#include "tests/support/test_programs.h"

namespace {

using Strings = std::vector<std::string>;

class AcceptFailure : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    Put("A.COM", MakeComProgram(900, 0x40, 1));
    Put("B.EXE", MakeExeProgram(2, 0, 0x10, 3000, 2));
    Put("D.COM", MakeComProgram(500, 0x20, 3));
    Put("T.TXT", FillerBytes(700, 4));
    CreateOk();
    finger = Finger();
    repair = Repair();
    listing = NamesIn("d");
  }
  std::string Finger() { return dir.Read("d/FINGERP.SNF"); }
  std::string Repair() { return dir.Read("d/GENREP.SNR"); }
  // Both databases and their directory as they were after the create.
  void ExpectUnchanged() {
    EXPECT_EQ(Finger(), finger);
    EXPECT_EQ(Repair(), repair);
    EXPECT_EQ(NamesIn("d"), listing);
  }
  void Restore() {
    dir.Write("d/FINGERP.SNF", finger);
    dir.Write("d/GENREP.SNR", repair);
  }

  std::string finger, repair;
  Strings listing;
};

// One finding of each kind that touches both databases: the file put in
// (or removed from) the tree, or the boot sector changed, and its accept.
struct Finding {
  const char* what;
  const char* name;  // under C:\, null for the boot sector
  bool remove;
  UPDATE_TYPE type;
};

const Finding kFindings[] = {
    {"changed COM", "A.COM", false, UT_CHANGED},
    {"new EXE", "N.EXE", false, UT_NEW},
    {"deleted COM", "D.COM", true, UT_DELETED},
    {"changed boot sector", nullptr, false, UT_SECTOR},
};

int Accept(HFINGERFILE* h, const Finding& f) {
  UF_ERROR error = UF_NONE;
  if (f.name) return UpdateFile(h, ("C:\\" + std::string(f.name)).c_str(), f.type, &error);
  SummarySectorStruct s = {0x80, 0, 1, 1};
  return UpdateFile(h, reinterpret_cast<const char*>(&s), UT_SECTOR, &error);
}

TEST_F(AcceptFailure, EveryFailingStepLeavesBothDatabasesAsTheyWere) {
  for (const Finding& f : kFindings) {
    const std::string created = f.name ? dir.Read("c/" + std::string(f.name)) : std::string();
    if (!f.name)
      TouchSector("disk.img", kBootLba, 8);
    else if (f.remove)
      Remove(f.name);
    else if (f.type == UT_NEW)
      Put(f.name, MakeExeProgram(2, 0, 0, 1200, 8));
    else
      Put(f.name, MakeComProgram(950, 0x44, 9));
    for (FaultOp op : {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_RENAME}) {
      SCOPED_TRACE(testing::Message() << f.what << ", fault " << op);
      HFINGERFILE* h = Verify();
      ASSERT_NE(h, nullptr);
      int failed = 0;
      for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 40);
        FaultFailNth(op, nth);
        const int accepted = Accept(h, f);
        FaultReset();
        if (accepted) break;
        ++failed;
        ExpectUnchanged();
      }
      EXPECT_GT(failed, 0) << "no step of the accept made such a call";
      // The accept took place in both databases.
      EXPECT_NE(Finger(), finger);
      EXPECT_NE(Repair(), repair);
      DestroyVerifyEngine(h);
      // The next check no longer finds it.
      h = Verify();
      ASSERT_NE(h, nullptr);
      for (SUMMARY_TYPE t : {SUM_NEW, SUM_SECTORS, SUM_NON_REPAIR, SUM_REPAIRABLE, SUM_DELETED})
        EXPECT_TRUE(List(h, t).empty()) << "list " << t;
      DestroyVerifyEngine(h);
      Restore();
    }
    // Back to the created tree for the next finding.
    if (!f.name)
      TouchSector("disk.img", kBootLba, 8);
    else if (created.empty())
      Remove(f.name);
    else
      Put(f.name, created);
  }
}

// The file is gone, or cannot be read (a directory has taken its name),
// when it is accepted.
TEST_F(AcceptFailure, AFileThatCannotBeReadAtTheAcceptChangesNothing) {
  Put("A.COM", MakeComProgram(950, 0x44, 9));
  Put("N.EXE", MakeExeProgram(2, 0, 0, 1200, 8));
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(List(h, SUM_NON_REPAIR), Strings{"C:\\A.COM"});
  const struct {
    const char* name;
    UPDATE_TYPE type;
    bool as_directory;
  } cases[] = {{"A.COM", UT_CHANGED, false},
               {"A.COM", UT_CHANGED, true},
               {"N.EXE", UT_NEW, false},
               {"N.EXE", UT_NEW, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.as_directory ? ", a directory" : ", gone"));
    const std::string kept = Get(c.name);
    Remove(c.name);
    if (c.as_directory) std::filesystem::create_directory(dir.Native(std::string("c/") + c.name));
    UF_ERROR error = UF_NONE;
    EXPECT_EQ(UpdateFile(h, Dos(c.name).c_str(), c.type, &error), 0);
    ExpectUnchanged();
    std::filesystem::remove(dir.Native(std::string("c/") + c.name));
    Put(c.name, kept);
  }
  // Back again, the same handle accepts them.
  UF_ERROR error = UF_NONE;
  EXPECT_EQ(UpdateFile(h, "C:\\A.COM", UT_CHANGED, &error), 1);
  EXPECT_EQ(UpdateFile(h, "C:\\N.EXE", UT_NEW, &error), 1);
  DestroyVerifyEngine(h);
  h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(List(h, SUM_NON_REPAIR).empty());
  EXPECT_TRUE(List(h, SUM_NEW).empty());
  DestroyVerifyEngine(h);
}

// A disk with room for the copy of one database but not for both: the
// accept fails whichever of the two does not fit, as it does with any room
// short of what it needs, and a later repair still restores the program
// as recorded (its repair record was not renewed behind the fingerprint
// database's back).
TEST_F(AcceptFailure, RoomForOneDatabaseCopyOnlyChangesNothing) {
  const std::string program = Get("B.EXE");
  const std::string changed = MakeExeProgram(2, 0, 0x10, 3100, 7);
  Put("B.EXE", changed);
  ASSERT_GT(repair.size(), finger.size() + 1024) << "the repair copy must be the larger";
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(List(h, SUM_NON_REPAIR), Strings{"C:\\B.EXE"});
  for (std::size_t room : {finger.size() + 512, repair.size() + 512}) {
    SCOPED_TRACE(room);
    FaultLimitRoom(static_cast<long long>(room));
    UF_ERROR error = UF_NONE;
    EXPECT_EQ(UpdateFile(h, "C:\\B.EXE", UT_CHANGED, &error), 0);
    FaultReset();
    ExpectUnchanged();
  }
  // Whatever room the disk has, up to what the accept needs, it fails and
  // changes nothing; with that room it takes place.
  int failed = 0;
  for (long long room = 0;; room += 256) {
    ASSERT_LT(room, 1 << 20);
    SCOPED_TRACE(room);
    FaultLimitRoom(room);
    UF_ERROR error = UF_NONE;
    const int accepted = UpdateFile(h, "C:\\B.EXE", UT_CHANGED, &error);
    FaultReset();
    if (accepted) break;
    ++failed;
    ExpectUnchanged();
  }
  EXPECT_GT(failed, 10);
  DestroyVerifyEngine(h);
  Restore();
  Put("B.EXE", changed);
  // The program comes back as it was recorded, and verifies clean.
  Put("B.EXE", InfectAppend(program, true, 600, 5));
  h = Verify();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(List(h, SUM_REPAIRABLE), Strings{"C:\\B.EXE"});
  RF_ERROR error = RF_FAILED;
  EXPECT_EQ(RepairFile(h, "C:\\B.EXE", &error), 1);
  EXPECT_EQ(Get("B.EXE"), program);
  DestroyVerifyEngine(h);
}

}  // namespace

namespace {

// A rename fails and so does every one after it (a volume that turned
// read-only): the accept cannot be undone, says it failed, accepts nothing
// more in this run, and the next open finishes it into a whole new pair.
TEST_F(AcceptFailure, AnAcceptThatCannotBeUndoneIsFinishedByTheNextOpen) {
  // The Windows 95 kind replaces a file by swapping names through a
  // placeholder, so its renames fall elsewhere and a failed one can still
  // be undone: the steps counted here are those of a replacing rename.
  if (GetWin32Type(nullptr, 0) == WIN32_TYPE_WIN95)
    GTEST_SKIP() << "renames are swaps on the Windows 95 kind";
  for (int nth : {2, 3}) {
    SCOPED_TRACE(nth);
    Put("A.COM", MakeComProgram(950, 0x44, 9));
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    FaultFailFromNth(FAULT_RENAME, nth);
    UF_ERROR error = UF_NONE;
    EXPECT_EQ(UpdateFile(h, "C:\\A.COM", UT_CHANGED, &error), 0);
    FaultReset();
    error = UF_NONE;
    EXPECT_EQ(UpdateFile(h, "C:\\D.COM", UT_DELETED, &error), 0);
    EXPECT_EQ(error, UF_STALE);
    DestroyVerifyEngine(h);
    h = Verify();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->accept_recovered, ACCEPT_FINISHED);
    EXPECT_TRUE(List(h, SUM_NON_REPAIR).empty());
    EXPECT_EQ(NamesIn("d"), listing);
    DestroyVerifyEngine(h);
    Restore();
    Put("A.COM", MakeComProgram(900, 0x40, 1));
  }
}

}  // namespace
