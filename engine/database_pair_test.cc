// The create run's database pair is all or nothing, an old pair is replaced
// only by a complete new one, one run at a time holds a database, leftovers
// of a killed run go, updates refuse a database changed on disk, and every
// allocation of the engine's runs may fail without a wrong result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_testing.h"
#include "fingerprint/finger_read.h"
#include "platform/database_lock.h"
#include "repair/repair_read.h"
#include "support/memory_fault.h"
#include "tests/support/test_programs.h"

namespace {

class DatabasePair : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    Put("DOS\\A.COM", MakeComProgram(400, 0x10, 1));
    Put("DOS\\B.EXE", MakeExeProgram(2, 0, 0, 900, 3));
    Put("TOOLS\\C.COM", MakeComProgram(300, 0x20, 2));
  }
  void TearDown() override {
    MemoryFaultReset();
    EngineScene::TearDown();
  }
  std::vector<std::string> Listing(const std::string& sub) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Native(sub)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Only the lock file stays beside the databases when there are none.
  void ExpectNothingLeft(const std::string& why) {
    EXPECT_EQ(Listing("d"), (std::vector<std::string>{"FINGERP.SNF.lock"})) << why;
    EXPECT_TRUE(Listing("tmp").empty()) << why;
  }
  void ExpectPairOpens(const std::string& why) {
    NewProcess();
    CommonSettings();
    LOADFINGER code = LF_NO_MEMORY;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
    ASSERT_NE(h, nullptr) << why;
    EXPECT_NE(h->read->repair, nullptr) << why;
    DestroyVerifyEngine(h);
    CreateSettings();
  }
};

// Every open, write, flush, close and rename of a create run made to fail
// in turn: the run fails and leaves neither database, nor any other file.
TEST_F(DatabasePair, AnyFileFailureLeavesNeitherDatabase) {
  for (FaultOp op : {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_RENAME}) {
    int nth = 1;
    for (;; ++nth) {
      ASSERT_LT(nth, 200) << op;
      const std::string why = "op " + std::to_string(op) + " call " + std::to_string(nth);
      CreateSettings();
      FaultFailNth(op, nth);
      CREATEFINGER code = CF_OK;
      const int done = Create(&code);
      FaultReset();
      if (done) {
        ExpectPairOpens(why);
        std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
        std::filesystem::remove(dir.Native("d/GENREP.SNR"));
        break;
      }
      EXPECT_TRUE(code == CF_CANNOT_CREATE || code == CF_REPAIR_CANNOT_CREATE) << why << " code " << code;
      ExpectNothingLeft(why);
    }
    EXPECT_GT(nth, 1) << "op " << op << " was never used";
  }
}

// Replacing: the old pair stays byte for byte until both new databases are
// complete, whichever operation fails; a rebuild that succeeds replaces both.
TEST_F(DatabasePair, ReplacingKeepsTheOldPairUntilTheNewOneIsComplete) {
  CreateOk();
  const std::string old_finger = dir.Read("d/FINGERP.SNF"), old_repair = dir.Read("d/GENREP.SNR");
  Put("DOS\\NEW.COM", MakeComProgram(200, 0x10, 9));
  for (FaultOp op : {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_RENAME}) {
    for (int nth = 1;; ++nth) {
      ASSERT_LT(nth, 200) << op;
      const std::string why = "op " + std::to_string(op) + " call " + std::to_string(nth);
      CreateSettings();
      CREATEFINGER code = CF_OK;
      EXPECT_EQ(Create(&code), 0);
      EXPECT_EQ(code, CF_EXISTS) << "without replace the old pair is refused";
      FaultFailNth(op, nth);
      const int done = CreateFinger(CRCName, RecordingCallback, &code, 1);
      FaultReset();
      if (done) {
        EXPECT_NE(dir.Read("d/FINGERP.SNF"), old_finger) << why;
        EXPECT_NE(dir.Read("d/GENREP.SNR"), old_repair) << why;
        ExpectPairOpens(why);
        EXPECT_EQ(Listing("d"), (std::vector<std::string>{"FINGERP.SNF", "FINGERP.SNF.lock", "GENREP.SNR"}));
        // Put the old pair back for the next operation.
        dir.Write("d/FINGERP.SNF", old_finger);
        dir.Write("d/GENREP.SNR", old_repair);
        break;
      }
      EXPECT_EQ(dir.Read("d/FINGERP.SNF"), old_finger) << why;
      EXPECT_EQ(dir.Read("d/GENREP.SNR"), old_repair) << why;
      EXPECT_EQ(Listing("d"), (std::vector<std::string>{"FINGERP.SNF", "FINGERP.SNF.lock", "GENREP.SNR"}))
          << why;
      EXPECT_TRUE(Listing("tmp").empty()) << why;
    }
  }
}

TEST_F(DatabasePair, ARepairDatabaseThatCannotBeMadeFailsBeforeTheWalk) {
  std::strcpy(RepairName, "D:\\NO\\SUCH\\REP.SNR");
  CREATEFINGER code = CF_OK;
  EXPECT_EQ(Create(&code), 0);
  EXPECT_EQ(code, CF_REPAIR_CANNOT_CREATE);
  EXPECT_EQ(create_detail, CD_PLACE);
  EXPECT_TRUE(EngineEvents().empty()) << "no file was walked";
  ExpectNothingLeft("repair database elsewhere");
}

TEST_F(DatabasePair, ASecondRunOnTheSameDatabaseIsRefusedAtOnce) {
  CreateOk();
  DATABASE_LOCK_RESULT locked = DBLOCK_UNAVAILABLE;
  DatabaseLock* other = TakeDatabaseLock(CRCName, &locked);
  ASSERT_EQ(locked, DBLOCK_TAKEN);
  ASSERT_NE(other, nullptr);
  const std::string before = dir.Read("d/FINGERP.SNF");

  CREATEFINGER code = CF_OK;
  EngineEvents().clear();
  EXPECT_EQ(CreateFinger(CRCName, RecordingCallback, &code, 1), 0);
  EXPECT_EQ(code, CF_IN_USE);
  EXPECT_TRUE(EngineEvents().empty());
  LOADFINGER load = LF_OK;
  EXPECT_EQ(InitVerifyEngine(CRCName, &load), nullptr);
  EXPECT_EQ(load, LF_IN_USE);
  EXPECT_EQ(dir.Read("d/FINGERP.SNF"), before);

  // Given up, the database is free again; the verify handle holds it.
  ReleaseDatabaseLock(other);
  HFINGERFILE* h = InitVerifyEngine(CRCName, &load);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TakeDatabaseLock(CRCName, &locked), nullptr);
  EXPECT_EQ(locked, DBLOCK_BUSY);
  DestroyVerifyEngine(h);
  other = TakeDatabaseLock(CRCName, &locked);
  EXPECT_EQ(locked, DBLOCK_TAKEN);
  ReleaseDatabaseLock(other);
}

TEST_F(DatabasePair, LeftoversOfAKilledRunAreRemovedUnderTheLock) {
  CreateOk();
  // What a killed update, create and repair assembly leave, and files that
  // are not theirs.
  const std::vector<std::string> leftovers = {"FINGERP.SNF.UPDa1B2c3", "FINGERP.SNF.FINzz9Z9z",
                                              "GENREP.SNR.REPq1w2e3", "GENREP.SNR.UPDxxxxxx"};
  const std::vector<std::string> others = {"FINANCE.TXT", "OTHER.SNF.UPDa1B2c3", "FINGERP.SNF.OLDa1B2c3",
                                           "FINGERP.SNF.UPDtoolong1", "REPORT.REP"};
  for (const std::string& n : leftovers) dir.Write("d/" + n, "x");
  for (const std::string& n : others) dir.Write("d/" + n, "keep");
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  DestroyVerifyEngine(h);
  std::vector<std::string> expected = {"FINGERP.SNF", "FINGERP.SNF.lock", "GENREP.SNR"};
  expected.insert(expected.end(), others.begin(), others.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing("d"), expected);
}

// Two result lists on one database (the lock aside): the second update is
// refused, not built from the copy its reader read.
TEST_F(DatabasePair, AnUpdateRefusesADatabaseChangedSinceItWasRead) {
  CreateOk();
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  Put("DOS\\NEW.COM", MakeComProgram(200, 0x10, 9));

  // Another reader of the same file accepts a change meanwhile.
  {
    FingerRead other(CRCName);
    ASSERT_EQ(other.status, 0);
    // With the password proved, as the database's block asks of any update.
    ASSERT_EQ(other.LoadOptions(ScenePassword), 1);
    ASSERT_EQ(other.UpdateDeleted("C:\\DOS\\A.COM"), 1);
  }
  const std::string changed = dir.Read("d/FINGERP.SNF");
  UF_ERROR error = UF_NONE;
  EXPECT_EQ(UpdateFile(h, "C:\\DOS\\NEW.COM", UT_NEW, &error), 0);
  EXPECT_EQ(error, UF_STALE);
  EXPECT_EQ(dir.Read("d/FINGERP.SNF"), changed);
  DestroyVerifyEngine(h);

#ifdef _WIN32
  // On Windows the repair database open in its reader cannot be removed or
  // replaced by another (its share mode).
  h = Verify();
  ASSERT_NE(h, nullptr);
  std::error_code failed;
  EXPECT_FALSE(std::filesystem::remove(dir.Native("d/GENREP.SNR"), failed));
  DestroyVerifyEngine(h);
#else
  // The repair database replaced by a copy of itself (same bytes, another
  // file) is refused as well, and neither database is touched.
  h = Verify();
  ASSERT_NE(h, nullptr);
  const std::string repair = dir.Read("d/GENREP.SNR");
  std::filesystem::remove(dir.Native("d/GENREP.SNR"));
  dir.Write("d/GENREP.SNR", repair);
  error = UF_NONE;
  EXPECT_EQ(UpdateFile(h, "C:\\DOS\\NEW.COM", UT_NEW, &error), 0);
  EXPECT_EQ(error, UF_STALE);
  EXPECT_EQ(dir.Read("d/FINGERP.SNF"), changed);
  DestroyVerifyEngine(h);
#endif

  // Unchanged on disk, updates go on, one after the other.
  h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(UpdateFile(h, "C:\\DOS\\NEW.COM", UT_NEW, &error), 1);
  EXPECT_EQ(UpdateFile(h, "C:\\DOS\\A.COM", UT_NEW, &error), 1);
  DestroyVerifyEngine(h);
}

// Every allocation of a create run made to fail in turn: the run either
// fails with nothing left, or succeeds with both databases; when only the
// repair writer itself cannot be had, the run goes on without a repair
// database and stores that it has none.
TEST_F(DatabasePair, EveryAllocationOfACreateRunMayFail) {
  std::set<int> codes;
  int without_repair = 0;
  int nth = 1;
  for (;; ++nth) {
    ASSERT_LT(nth, 2000);
    const std::string why = "allocation " + std::to_string(nth);
    CreateSettings();
    MemoryFailNth(nth);
    CREATEFINGER code = CF_OK;
    const int done = Create(&code);
    const bool failed_one = MemoryAllocationsSeen() >= nth;
    MemoryFaultReset();
    if (!done) {
      codes.insert(code);
      EXPECT_NE(code, CF_EXISTS) << why;
      if (!std::filesystem::exists(dir.Native("d/FINGERP.SNF.lock")))
        EXPECT_TRUE(Listing("d").empty()) << why;
      else
        ExpectNothingLeft(why);
      continue;
    }
    {
      // A success holds every file: no allocation failure passes silently.
      FingerRead r(CRCName);
      ASSERT_EQ(r.status, 0) << why;
      ASSERT_EQ(r.GotoStartOfFileData(), 1) << why;
      EXPECT_EQ(r.files_total, 3) << why;
    }
    if (!std::filesystem::exists(dir.Native("d/GENREP.SNR"))) {
      ++without_repair;
      NewProcess();
      CommonSettings();
      LOADFINGER load;
      HFINGERFILE* h = InitVerifyEngine(CRCName, &load);
      ASSERT_NE(h, nullptr) << why;
      ASSERT_EQ(InitFinger(h, ScenePassword), 1);
      EXPECT_EQ(flags.use_repair_db, 0) << why << ": stored as not in use";
      DestroyVerifyEngine(h);
    } else {
      ExpectPairOpens(why);
    }
    std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
    std::filesystem::remove(dir.Native("d/GENREP.SNR"));
    if (!failed_one) break;  // the run needed fewer allocations: all were tried
  }
  EXPECT_GT(nth, 5);
  EXPECT_TRUE(codes.count(CF_NO_MEMORY)) << "the engine's own objects";
  EXPECT_EQ(without_repair, 1) << "the repair writer itself";
}

// Every allocation of opening a verify handle made to fail in turn: no
// handle and LF_NO_MEMORY, or a usable handle.
TEST_F(DatabasePair, EveryAllocationOfOpeningAVerifyHandleMayFail) {
  CreateOk();
  NewProcess();
  CommonSettings();
  bool no_memory = false;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 500);
    MemoryFailNth(nth);
    LOADFINGER code = LF_OK;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
    const bool failed_one = MemoryAllocationsSeen() >= nth;
    MemoryFaultReset();
    if (!h) {
      EXPECT_EQ(code, LF_NO_MEMORY) << nth;
      no_memory = true;
      continue;
    }
    EXPECT_EQ(code, LF_OK);
    DestroyVerifyEngine(h);
    if (!failed_one) break;
  }
  EXPECT_TRUE(no_memory);
}

// Every allocation of a verify walk made to fail in turn: the handle says
// that memory ran out, or every finding is there.
TEST_F(DatabasePair, AVerifyWalkShortOfMemorySaysSo) {
  CreateOk();
  Put("DOS\\NEW.COM", MakeComProgram(200, 0x10, 9));
  int short_of_memory = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 2000);
    NewProcess();
    CommonSettings();
    LOADFINGER code = LF_OK;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(InitFinger(h, ScenePassword), 1);
    MemoryFailNth(nth);
    DoScan(h, RecordingCallback);
    const bool failed_one = MemoryAllocationsSeen() >= nth;
    MemoryFaultReset();
    if (h->out_of_memory) {
      ++short_of_memory;
    } else if (h->stopped) {
      EXPECT_EQ(List(h, SUM_NEW), (std::vector<std::string>{"C:\\DOS\\NEW.COM"})) << nth;
    }
    DestroyVerifyEngine(h);
    if (!failed_one) break;
  }
  EXPECT_GT(short_of_memory, 0);
}

TEST_F(DatabasePair, RepairFileWithoutMemoryIsToldAndChangesNothing) {
  const std::string com = MakeComProgram(3000, 0x100, 1);
  Put("PROG.COM", com);
  CreateOk();
  const std::string infected = InfectAppend(com, false, 700, 7);
  Put("PROG.COM", infected);
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  MemoryFailNth(1);
  RF_ERROR error = RF_REPAIRED;
  EXPECT_EQ(RepairFile(h, "C:\\PROG.COM", &error), 0);
  MemoryFaultReset();
  EXPECT_EQ(error, RF_NO_MEMORY);
  EXPECT_EQ(Get("PROG.COM"), infected);
  EXPECT_EQ(RepairFile(h, "C:\\PROG.COM", &error), 1);
  EXPECT_EQ(Get("PROG.COM"), com);
  DestroyVerifyEngine(h);
}

}  // namespace
