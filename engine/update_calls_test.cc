// Summary, repair and update calls on a verify handle after its walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "repair/repair_read.h"
#include "tests/support/test_programs.h"

namespace {

using Strings = std::vector<std::string>;

class UpdateCallsTest : public EngineScene {
 protected:
  // No findings at all, and every file unchanged (an accepted companion
  // case is still reported hidden, but listed no more).
  void ExpectClean(const std::string& known_hidden = "") {
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    for (SUMMARY_TYPE t : {SUM_NEW, SUM_SECTORS, SUM_REPAIRABLE, SUM_NON_REPAIR, SUM_DELETED, SUM_HIDDEN})
      EXPECT_TRUE(List(h, t).empty()) << "list " << t;
    for (const EngineEvent& e : EngineEvents())
      EXPECT_TRUE(e.status == STATUS_OK || e.status == STATUS_SKIPPED ||
                  (e.status == STATUS_HIDDEN && e.path == known_hidden))
          << e.path << " " << e.status;
    DestroyVerifyEngine(h);
  }
  std::string Repair() { return dir.Read("d/GENREP.SNR"); }
  std::string Finger() { return dir.Read("d/FINGERP.SNF"); }
  static int Update(HFINGERFILE* h, const std::string& path, UPDATE_TYPE type) {
    UF_ERROR error = UF_NONE;
    return UpdateFile(h, path.c_str(), type, &error);
  }
  static int UpdateSector(HFINGERFILE* h, const SummarySectorStruct& s) {
    UF_ERROR error = UF_NONE;
    return UpdateFile(h, reinterpret_cast<const char*>(&s), UT_SECTOR, &error);
  }
};

TEST_F(UpdateCallsTest, SummaryCallsAnswerOnlyAfterTheWalk) {
  Put("A.COM", MakeComProgram(300, 0x10, 1));
  CreateOk();
  Put("B.COM", MakeComProgram(300, 0x10, 2));
  HFINGERFILE* h = OpenVerified();
  ASSERT_NE(h, nullptr);
  h->read->new_files->AddString("C:\\EARLY.EXE");
  char out[1024];
  EXPECT_EQ(SummaryFirst(h, SUM_NEW, out), 0);
  DoScan(h, RecordingCallback);
  ASSERT_EQ(SummaryFirst(h, SUM_NEW, out), 1);
  EXPECT_STREQ(out, "C:\\EARLY.EXE");
  ASSERT_EQ(SummaryNext(h, SUM_NEW, out), 1);
  EXPECT_STREQ(out, "C:\\B.COM");
  EXPECT_EQ(SummaryNext(h, SUM_NEW, out), 0);
  EXPECT_EQ(SummaryFirst(h, static_cast<SUMMARY_TYPE>(6), out), 0);
  EXPECT_EQ(SummaryFirst(nullptr, SUM_NEW, out), 0);
  DestroyVerifyEngine(h);
}

// Accepting each kind of finding: afterwards the disk verifies clean.
TEST_F(UpdateCallsTest, AcceptedFindingsVerifyClean) {
  Put("APP\\PROG.EXE", MakeExeProgram(2, 0, 0x10, 6000, 1));
  Put("APP\\DRIVER.SYS", FillerBytes(5000, 2));
  Put("APP\\GONE.COM", MakeComProgram(400, 0x20, 3));
  Put("UTIL\\FOO.EXE", MakeExeProgram(2, 0, 0, 800, 4));
  CreateOk();
  Put("APP\\PROG.EXE", MakeExeProgram(2, 0, 0x10, 6100, 5));
  Put("APP\\DRIVER.SYS", FillerBytes(5000, 6));
  Remove("APP\\GONE.COM");
  Put("APP\\NEW.COM", MakeComProgram(500, 0x30, 7));
  Put("UTIL\\FOO.COM", MakeComProgram(100, 0x10, 8));
  const std::string repair_before = Repair();

  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  Strings changed = List(h, SUM_NON_REPAIR);
  std::sort(changed.begin(), changed.end());
  ASSERT_EQ(changed, (Strings{"C:\\APP\\DRIVER.SYS", "C:\\APP\\PROG.EXE"}));
  // A changed file that is neither EXE nor COM touches only the fingerprint
  // database.
  EXPECT_EQ(Update(h, "C:\\APP\\DRIVER.SYS", UT_CHANGED), 1);
  EXPECT_EQ(Repair(), repair_before);
  EXPECT_EQ(Update(h, "C:\\APP\\PROG.EXE", UT_CHANGED), 1);
  EXPECT_NE(Repair(), repair_before);
  EXPECT_EQ(Update(h, "C:\\APP\\GONE.COM", UT_DELETED), 1);
  Strings added = List(h, SUM_NEW);
  std::sort(added.begin(), added.end());
  ASSERT_EQ(added, (Strings{"C:\\APP\\NEW.COM", "C:\\UTIL\\FOO.COM"}));
  for (const std::string& path : added) EXPECT_EQ(Update(h, path, UT_NEW), 1);
  ASSERT_EQ(List(h, SUM_HIDDEN), Strings{"C:\\UTIL\\FOO.EXE"});
  EXPECT_EQ(Update(h, "C:\\UTIL\\FOO.EXE", UT_HIDDEN), 1);
  EXPECT_EQ(Update(h, "C:\\UTIL\\FOO.EXE", static_cast<UPDATE_TYPE>(9)), 0);
  DestroyVerifyEngine(h);

  // The repair records follow: the changed EXE has its new size, the
  // deleted COM none, the new COM one.
  {
    RepairRead reader("D:\\GENREP.SNR");
    ASSERT_EQ(reader.valid, 1);
    repair_struct rec;
    ASSERT_EQ(reader.GetEXEDataByName("C:\\APP\\PROG.EXE", rec), 1);
    EXPECT_EQ(rec.size, 32u + 6100u);
    repair_struct gone;
    EXPECT_EQ(reader.GetCOMDataByName("C:\\APP\\GONE.COM", gone), 0);
    repair_struct added_rec;
    EXPECT_EQ(reader.GetCOMDataByName("C:\\APP\\NEW.COM", added_rec), 1);
  }
  ExpectClean("C:\\UTIL\\FOO.EXE");
}

TEST_F(UpdateCallsTest, ChangedFileStopsAfterAFailedRemoval) {
  Put("A.COM", MakeComProgram(300, 0x10, 1));
  CreateOk();
  Put("B.COM", MakeComProgram(300, 0x10, 2));
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  const std::string finger = Finger();
  const std::string repair = Repair();
  // B.COM has no record to remove, so it is not recorded anew either.
  EXPECT_EQ(Update(h, "C:\\B.COM", UT_CHANGED), 0);
  EXPECT_EQ(Update(h, "C:\\NOWHERE.COM", UT_DELETED), 0);
  EXPECT_EQ(Finger(), finger);
  EXPECT_EQ(Repair(), repair);
  DestroyVerifyEngine(h);
}

// An accepted sector change verifies clean afterwards in every signature
// mode: the partition sector is renewed in mode 2, a boot sector in the
// run's mode, as the verify run signs them.
TEST_F(UpdateCallsTest, AcceptedSectorChangesVerifyCleanInEveryMode) {
  for (int mode : {SIGN_SIZES, SIGN_WHOLE_SUM, SIGN_CHECKSUM, SIGN_DES}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
    std::filesystem::remove(dir.Native("d/GENREP.SNR"));
    MakeDisk(true);
    NewProcess();
    CreateSettings();
    flags.signature_mode = mode;
    Put("A.COM", MakeComProgram(300, 0x10, 1));
    CreateOk();
    // An even offset: with step 1 the DES mode signs every other byte.
    TouchSector("disk.img", 0, 8);
    TouchSector("disk.img", kBootLba, 8);
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    std::vector<SummarySectorStruct> sectors = Sectors(h);
    // Mode 0 gives a boot sector no signature to change; its strong digest
    // still tells.
    ASSERT_EQ(sectors.size(), 2u);
    for (const SummarySectorStruct& s : sectors) EXPECT_EQ(UpdateSector(h, s), 1);
    DestroyVerifyEngine(h);
    ExpectClean();
  }
}

TEST_F(UpdateCallsTest, SectorRecordsAreRenewedTwice) {
  CreateOk();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TouchSector("disk.img", kBootLba, 9 + round);
    const auto size = Repair().size();
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    std::vector<SummarySectorStruct> sectors = Sectors(h);
    ASSERT_EQ(sectors.size(), 1u);
    EXPECT_EQ(UpdateSector(h, sectors[0]), 1);
    EXPECT_EQ(Repair().size(), size);
    DestroyVerifyEngine(h);
  }
  // The repair database now holds the sector as accepted: a later change is
  // repaired back to it.
  const std::string accepted = dir.Read("disk.img");
  TouchSector("disk.img", kBootLba, 100);
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  std::vector<SummarySectorStruct> sectors = Sectors(h);
  ASSERT_EQ(sectors.size(), 1u);
  RS_ERROR error = RS_FAILED;
  EXPECT_EQ(
      RepairSector(h, sectors[0].drive, sectors[0].cylinder, sectors[0].head, sectors[0].sector, &error), 1);
  EXPECT_EQ(error, RS_REPAIRED);
  EXPECT_EQ(dir.Read("disk.img"), accepted);
  DestroyVerifyEngine(h);
  ExpectClean();
}

TEST_F(UpdateCallsTest, RepairCalls) {
  const std::string com = MakeComProgram(3000, 0x100, 1);
  const std::string exe = MakeExeProgram(2, 0, 0x10, 6000, 2);
  Put("PROG.COM", com);
  Put("FIX.EXE", exe);
  CreateOk();
  Put("PROG.COM", InfectAppend(com, false, 700, 7));
  std::string patched = exe;
  patched[500] = char(patched[500] ^ 1);
  Put("FIX.EXE", patched);
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(List(h, SUM_REPAIRABLE), Strings{"C:\\PROG.COM"});
  RF_ERROR error = RF_NO_MEMORY;
  EXPECT_EQ(RepairFile(h, "C:\\PROG.COM", &error), 1);
  EXPECT_EQ(error, RF_REPAIRED);
  EXPECT_EQ(Get("PROG.COM"), com);
  EXPECT_EQ(RepairFile(h, "C:\\FIX.EXE", &error), 0);
  EXPECT_EQ(error, RF_FAILED);
  EXPECT_EQ(Get("FIX.EXE"), patched);

  // Without a repair reader nothing can be repaired.
  RepairRead* reader = h->read->repair;
  h->read->repair = nullptr;
  EXPECT_EQ(RepairFile(h, "C:\\PROG.COM", &error), 0);
  EXPECT_EQ(error, RF_FAILED);
  RS_ERROR sector_error = RS_REPAIRED;
  EXPECT_EQ(RepairSector(h, 0x80, 0, 1, 1, &sector_error), 0);
  EXPECT_EQ(sector_error, RS_FAILED);
  h->read->repair = reader;
  DestroyVerifyEngine(h);
}

TEST_F(UpdateCallsTest, UnopenSizeFromTheDirectoryEntry) {
  Put("EMPTY.DAT", "");
  Put("SIX.DAT", "123456");
  EXPECT_EQ(UnopenSize("C:\\MISSING.DAT"), 0u);
  EXPECT_EQ(UnopenSize("C:\\EMPTY.DAT"), 0u);
  EXPECT_EQ(UnopenSize("C:\\SIX.DAT"), 6u);
  EXPECT_EQ(UnopenSize("c:\\six.dat"), 6u);
  EXPECT_EQ(UnopenSize(dir.Native("c/SIX.DAT").c_str()), 6u);  // a native path
  EXPECT_EQ(UnopenSize("C:\\S*.DAT"), 6u);
  EXPECT_EQ(UnopenSize(""), 0u);
}

}  // namespace
