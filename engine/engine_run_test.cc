// Whole create and verify runs of the engine on fixture trees.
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

class EngineRunTest : public EngineScene {};

// One tree with every kind of finding: the create run records it, the tree
// is changed, and each change ends up in its list with its STATUS.
TEST_F(EngineRunTest, EveryKindOfFindingEndsInItsList) {
  const std::string com = MakeComProgram(3000, 0x100, 1);
  const std::string susp = MakeComProgram(3000, 0x200, 2);
  const std::string exe = MakeExeProgram(2, 0, 0x10, 6000, 3);
  Put("APP\\PROG.COM", com);
  Put("APP\\SUSP.COM", susp);
  Put("APP\\FIX.EXE", exe);
  Put("APP\\DRIVER.SYS", FillerBytes(5000, 4));
  Put("APP\\SAME.EXE", MakeExeProgram(2, 0, 0, 3000, 5));
  Put("OLD.BAT", "@echo off\r\n");
  Put("UTIL\\FOO.EXE", MakeExeProgram(2, 0, 0, 2000, 6));
  Put("README.TXT", "not a program");
  CreateOk();
  for (const char* name : {"APP\\PROG.COM", "APP\\SUSP.COM", "APP\\FIX.EXE", "APP\\DRIVER.SYS", "OLD.BAT"})
    EXPECT_EQ(StatusOf(name), STATUS_OK) << name;
  EXPECT_EQ(StatusOf("README.TXT"), STATUS_SKIPPED);

  Put("APP\\PROG.COM", InfectAppend(com, false, 700, 7));  // undone by the repair database
  std::string grown = susp;
  grown[100] = char(grown[100] ^ 0x40);  // beyond repair, 64 bytes longer, same time
  Put("APP\\SUSP.COM", grown + FillerBytes(64, 8));
  std::string patched = exe;
  patched[500] = char(patched[500] ^ 0x01);
  Put("APP\\FIX.EXE", patched);
  std::string data = FillerBytes(5000, 4);
  data[1000] = char(data[1000] ^ 0x01);
  Put("APP\\DRIVER.SYS", data);
  Remove("OLD.BAT");
  Put("NEW.EXE", MakeExeProgram(2, 0, 0, 1500, 9));
  Put("UTIL\\FOO.COM", MakeComProgram(100, 0x20, 10));
  TouchSector("disk.img", kBootLba, 40);

  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->stopped, 1);
  EXPECT_EQ(StatusOf("APP\\PROG.COM"), STATUS_REPAIRABLE);
  EXPECT_EQ(StatusOf("APP\\SUSP.COM"), STATUS_SUSPICIOUS);
  EXPECT_EQ(StatusOf("APP\\FIX.EXE"), STATUS_NON_REPAIR);
  EXPECT_EQ(StatusOf("APP\\DRIVER.SYS"), STATUS_NON_REPAIR);
  EXPECT_EQ(StatusOf("APP\\SAME.EXE"), STATUS_OK);
  EXPECT_EQ(StatusOf("OLD.BAT"), STATUS_DELETED);
  EXPECT_EQ(StatusOf("NEW.EXE"), STATUS_NEW);
  EXPECT_EQ(StatusOf("UTIL\\FOO.EXE"), STATUS_HIDDEN);
  EXPECT_EQ(StatusOf("UTIL\\FOO.COM"), STATUS_NEW);
  EXPECT_EQ(StatusOf("README.TXT"), STATUS_SKIPPED);

  EXPECT_EQ(List(h, SUM_REPAIRABLE), Strings{"C:\\APP\\PROG.COM"});
  Strings non_repair = List(h, SUM_NON_REPAIR);
  std::sort(non_repair.begin(), non_repair.end());
  EXPECT_EQ(non_repair, (Strings{"C:\\APP\\DRIVER.SYS", "C:\\APP\\FIX.EXE", "C:\\APP\\SUSP.COM"}));
  EXPECT_EQ(List(h, SUM_DELETED), Strings{"C:\\OLD.BAT"});
  EXPECT_EQ(List(h, SUM_HIDDEN), Strings{"C:\\UTIL\\FOO.EXE"});
  Strings added = List(h, SUM_NEW);
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (Strings{"C:\\NEW.EXE", "C:\\UTIL\\FOO.COM"}));
  std::vector<SummarySectorStruct> sectors = Sectors(h);
  ASSERT_EQ(sectors.size(), 1u);
  EXPECT_EQ(sectors[0].drive, 0x80);
  EXPECT_EQ(sectors[0].cylinder, 0);
  EXPECT_EQ(sectors[0].head, 1);
  EXPECT_EQ(sectors[0].sector, 1);

  // Percentages: at most 99 during the walk, 100 for deleted files.
  for (const EngineEvent& e : EngineEvents()) {
    if (e.status == STATUS_DELETED)
      EXPECT_EQ(e.percent, 100);
    else
      EXPECT_LE(e.percent, 99);
  }
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, UnchangedTreeVerifiesClean) {
  Put("DOS\\EDIT.COM", MakeComProgram(900, 0x40, 1));
  Put("WINDOWS\\SYSTEM\\K.DLL", FillerBytes(20000, 2));
  Put("BIG.EXE", MakeExeProgram(32, 0, 0, 300000, 3));
  CreateOk();
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  for (const char* name : {"DOS\\EDIT.COM", "WINDOWS\\SYSTEM\\K.DLL", "BIG.EXE"})
    EXPECT_EQ(StatusOf(name), STATUS_OK) << name;
  for (SUMMARY_TYPE t : {SUM_NEW, SUM_SECTORS, SUM_REPAIRABLE, SUM_NON_REPAIR, SUM_DELETED, SUM_HIDDEN})
    EXPECT_TRUE(List(h, t).empty()) << t;
  DestroyVerifyEngine(h);
}

// A directory is read whole before its files are looked at: files deleted
// while the walk is in it are found deleted by a verify run, not changed,
// and a create run records only the files still there. The walk reads the
// files itself here: reading threads, which read files before the walk
// reaches them, would see them still there.
TEST_F(EngineRunTest, FilesDeletedWhileTheirDirectoryIsWalkedAreDeleted) {
  const Strings names = {"BIN\\A.EXE", "BIN\\B.EXE", "BIN\\C.COM", "BIN\\D.DLL", "BIN\\E.EXE"};
  for (std::size_t i = 0; i < names.size(); ++i) Put(names[i], MakeComProgram(400, 0x10, unsigned(i + 1)));
  // At the first file met, every other file of the directory goes.
  auto remove_the_rest = [&](const EngineEvent& e) {
    if (EngineEvents().size() != 1) return;
    for (const std::string& n : names)
      if (Dos(n) != e.path) Remove(n);
  };
  CreateOk();
  Strings gone;
  for (const std::string& n : names) gone.push_back(Dos(n));
  for (std::size_t i = 0; i < names.size(); ++i) Put(names[i], MakeComProgram(400, 0x10, unsigned(i + 1)));
  HFINGERFILE* h = nullptr;
  {
    NewProcess();
    OnEvent() = remove_the_rest;
    CommonSettings();
    LOADFINGER code;
    h = InitVerifyEngine(CRCName, &code);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(InitFinger(h, ScenePassword), 1);
    ApplyNonMaskable();
    read_threads = 1;
    DoScan(h, RecordingCallback);
  }
  const std::string first = EngineEvents().front().path;
  gone.erase(std::find(gone.begin(), gone.end(), first));
  Strings deleted = List(h, SUM_DELETED);
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, gone);
  EXPECT_TRUE(List(h, SUM_NON_REPAIR).empty());
  EXPECT_TRUE(List(h, SUM_NEW).empty());
  for (const std::string& path : gone) {
    int deleted_reports = 0;
    for (const EngineEvent& e : EngineEvents())
      if (e.path == path && e.status == STATUS_DELETED) ++deleted_reports;
    EXPECT_EQ(deleted_reports, 1) << path;
  }
  DestroyVerifyEngine(h);

  // The same in a create run: only what is still there is recorded.
  for (std::size_t i = 0; i < names.size(); ++i) Put(names[i], MakeComProgram(400, 0x10, unsigned(i + 1)));
  NewProcess();
  CreateSettings();
  read_threads = 1;
  OnEvent() = remove_the_rest;
  std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
  std::filesystem::remove(dir.Native("d/GENREP.SNR"));
  CreateOk();
  const std::string kept = EngineEvents().front().path;
  h = Verify();
  ASSERT_NE(h, nullptr);
  for (SUMMARY_TYPE t : {SUM_NEW, SUM_REPAIRABLE, SUM_NON_REPAIR, SUM_DELETED})
    EXPECT_TRUE(List(h, t).empty()) << t;
  EXPECT_EQ(EngineEvents().size(), 1u);
  EXPECT_EQ(EngineEvents().front().path, kept);
  EXPECT_EQ(EngineEvents().front().status, STATUS_OK);
  DestroyVerifyEngine(h);
}

// The sector records follow "/NOPART" and "/NOBOOT": stored with the
// database, they keep applying; given at verify time they are added.
TEST_F(EngineRunTest, PartitionAndBootSwitches) {
  struct Case {
    int create_no_part, create_no_boot, verify_no_part, verify_no_boot;
    Strings changed;  // both sectors are changed before the verify run
  } cases[] = {
      {0, 0, 0, 0, {"128:0:0:1", "128:0:1:1"}},
      {1, 0, 0, 0, {"128:0:1:1"}},
      {0, 1, 0, 0, {"128:0:0:1"}},
      {0, 0, 1, 0, {"128:0:1:1"}},
      {0, 0, 0, 1, {"128:0:0:1"}},
      {1, 1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.create_no_part << c.create_no_boot << c.verify_no_part
                                    << c.verify_no_boot);
    std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
    std::filesystem::remove(dir.Native("d/GENREP.SNR"));
    MakeDisk(true);
    NewProcess();
    CreateSettings();
    Put("A.COM", MakeComProgram(200, 0x10, 1));
    flags.no_partition = c.create_no_part;
    flags.no_boot = c.create_no_boot;
    CreateOk();
    TouchSector("disk.img", 0, 5);
    TouchSector("disk.img", kBootLba, 5);
    extra_no_partition = c.verify_no_part;
    extra_no_boot = c.verify_no_boot;
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    Strings changed;
    for (const SummarySectorStruct& s : Sectors(h))
      changed.push_back(std::to_string(s.drive) + ":" + std::to_string(s.cylinder) + ":" +
                        std::to_string(s.head) + ":" + std::to_string(s.sector));
    EXPECT_EQ(changed, c.changed);
    EXPECT_TRUE(List(h, SUM_NEW).empty());
    DestroyVerifyEngine(h);
  }
}

TEST_F(EngineRunTest, NoActivePartitionLeavesTheBootSectorOut) {
  MakeDisk(false);
  Put("A.COM", MakeComProgram(200, 0x10, 1));
  CreateOk();
  TouchSector("disk.img", kBootLba, 5);
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Sectors(h).empty());
  EXPECT_TRUE(List(h, SUM_NEW).empty());
  DestroyVerifyEngine(h);

  // Marking the entry active changes the partition sector and brings a boot
  // sector the database does not know.
  MakeDisk(true);
  h = Verify();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Sectors(h).size(), 1u);
  EXPECT_EQ(Sectors(h)[0].head, 0);
  EXPECT_EQ(List(h, SUM_NEW), Strings{"Sector on device 128  location 0:1:1"});
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, FloppyBootSectorIsSignedPerEntry) {
  std::strcpy(directories_to_scan, "A:\\;C:\\");
  std::filesystem::create_directories(dir.Native("a"));
  SetDrives(("A=" + dir.Native("a") + ";C=" + dir.Native("c") + ";D=" + dir.Native("d")).c_str());
  CreateOk();
  TouchSector("floppy.img", 0, 100);
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  std::vector<SummarySectorStruct> sectors = Sectors(h);
  ASSERT_EQ(sectors.size(), 1u);
  EXPECT_EQ(sectors[0].drive, 0);
  EXPECT_EQ(sectors[0].sector, 1);
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, IgnoredAndExcludedDirectoriesAreNeverEntered) {
  for (const char* name : {"RECYCLED\\GONE.EXE", "SKIP\\A.EXE", "SKIP\\SUB\\B.EXE", "TEMP\\C.EXE",
                           "NOTE\\D.EXE", "LAST\\E.EXE", "KEEP\\F.EXE"})
    Put(name, MakeExeProgram(2, 0, 0, 100, 1));
  dir.Write("d/EXCLUDE.SNX", "c:\\temp\r\nC:\\NOTE\\\r\nC:\\LAST");
  std::strcpy(directories_to_ignore, "C:\\RECYCLED;c:\\skip");
  std::strcpy(exclude_filename, "D:\\EXCLUDE.SNX");
  CreateOk();
  for (const char* name :
       {"RECYCLED\\GONE.EXE", "SKIP\\A.EXE", "SKIP\\SUB\\B.EXE", "TEMP\\C.EXE", "LAST\\E.EXE"})
    EXPECT_EQ(TimesReported(name), 0) << name;
  EXPECT_EQ(StatusOf("NOTE\\D.EXE"), STATUS_OK);  // "C:\NOTE\" names no directory
  EXPECT_EQ(StatusOf("KEEP\\F.EXE"), STATUS_OK);

  // The verify run takes the lists from its own switches: without them the
  // skipped directories hold new files.
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(StatusOf("SKIP\\A.EXE"), STATUS_NEW);
  EXPECT_EQ(StatusOf("TEMP\\C.EXE"), STATUS_NEW);
  EXPECT_EQ(TimesReported("RECYCLED\\GONE.EXE"), 0);
  DestroyVerifyEngine(h);

  ignore = "C:\\SKIP";
  exclude = "D:\\EXCLUDE.SNX";
  h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TimesReported("SKIP\\A.EXE"), 0);
  EXPECT_EQ(TimesReported("TEMP\\C.EXE"), 0);
  EXPECT_TRUE(List(h, SUM_NEW).empty());
  EXPECT_TRUE(List(h, SUM_DELETED).empty());  // excluded files are still on disk
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, CompanionsBesideTheFileAndOnThePath) {
  const std::string p = MakeExeProgram(2, 0, 0, 100, 1);
  Put("UTIL\\FOO.EXE", p);
  Put("UTIL\\FOO.COM", p);  // preferred over FOO.EXE
  Put("UTIL\\BAR.EXE", p);
  Put("UTIL\\BAR.BAT", p);  // not preferred over BAR.EXE
  Put("UTIL\\BAZ.BAT", p);
  Put("UTIL\\BAZ.EXE", p);  // preferred over BAZ.BAT
  Put("UTIL\\QUX.EXE", p);
  Put("DOS\\QUX.TXT", "any extension counts on the path");
  Put("UTIL\\SUB\\ZED.EXE", p);
  Put("UTIL\\SUB\\ZED.COM", p);
  Put("UTIL\\LONE.EXE", p);
  search_path = "C:\\DOS;;C:\\UTIL";
  std::strcpy(Path, search_path.c_str());
  CreateOk();

  // Recorded at create time: reported hidden, but not listed again.
  Put("UTIL\\LONE.COM", p);  // a new case appears
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(StatusOf("UTIL\\FOO.EXE"), STATUS_HIDDEN);
  EXPECT_EQ(StatusOf("UTIL\\FOO.COM"), STATUS_OK);
  EXPECT_EQ(StatusOf("UTIL\\BAR.EXE"), STATUS_OK);
  EXPECT_EQ(StatusOf("UTIL\\BAR.BAT"), STATUS_HIDDEN);  // BAR.EXE is preferred over it
  EXPECT_EQ(StatusOf("UTIL\\BAZ.BAT"), STATUS_HIDDEN);
  EXPECT_EQ(StatusOf("UTIL\\QUX.EXE"), STATUS_HIDDEN);
  EXPECT_EQ(StatusOf("UTIL\\SUB\\ZED.EXE"), STATUS_HIDDEN);
  EXPECT_EQ(StatusOf("UTIL\\LONE.EXE"), STATUS_HIDDEN);
  EXPECT_EQ(StatusOf("UTIL\\LONE.COM"), STATUS_NEW);
  EXPECT_EQ(List(h, SUM_HIDDEN), Strings{"C:\\UTIL\\LONE.EXE"});
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, NoCompanionCheckWithNOCOMPAN) {
  Put("UTIL\\FOO.EXE", "MZ");
  Put("UTIL\\FOO.COM", "X");
  flags.companion_check = 0;
  CreateOk();
  EXPECT_EQ(StatusOf("UTIL\\FOO.EXE"), STATUS_OK);
}

TEST_F(EngineRunTest, StoppedCreateRunLeavesCompleteDatabases) {
  for (int i = 0; i < 6; ++i) Put("D" + std::to_string(i) + "\\P.COM", MakeComProgram(300, 0x10, i));
  StopAfter() = 2;
  CREATEFINGER code = CF_OK;
  ASSERT_EQ(Create(&code), 1);
  EXPECT_EQ(code, CF_OK);
  ASSERT_EQ(EngineEvents().size(), 2u);  // the walk ended before the next entry
  Strings recorded;
  for (const EngineEvent& e : EngineEvents()) recorded.push_back(e.path);

  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  int ok = 0, added = 0;
  for (const EngineEvent& e : EngineEvents()) {
    bool was_recorded = std::find(recorded.begin(), recorded.end(), e.path) != recorded.end();
    EXPECT_EQ(e.status, was_recorded ? STATUS_OK : STATUS_NEW) << e.path;
    (was_recorded ? ok : added)++;
  }
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(added, 4);
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, StoppedVerifyRunReportsNoDeletedFiles) {
  Put("A\\ONE.COM", MakeComProgram(300, 0x10, 1));
  Put("B\\TWO.COM", MakeComProgram(300, 0x10, 2));
  Put("GONE.COM", MakeComProgram(300, 0x10, 3));
  CreateOk();
  Remove("GONE.COM");
  HFINGERFILE* h = OpenVerified();
  ASSERT_NE(h, nullptr);
  char out[1024];
  EXPECT_EQ(SummaryFirst(h, SUM_NEW, out), 0);  // nothing before the walk
  StopAfter() = 1;
  DoScan(h, RecordingCallback);
  EXPECT_EQ(h->stopped, 1);
  EXPECT_EQ(EngineEvents().size(), 1u);
  EXPECT_EQ(SummaryFirst(h, SUM_DELETED, out), 0);
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, CreateResultCodes) {
  CREATEFINGER code = CF_OK;
  // An existing repair database refuses the run, even with the repair
  // database off, and nothing is written.
  dir.Write("d/GENREP.SNR", "old");
  flags.use_repair_db = 0;
  EXPECT_EQ(Create(&code), 0);
  EXPECT_EQ(code, CF_EXISTS);
  EXPECT_FALSE(std::filesystem::exists(dir.Native("d/FINGERP.SNF")));
  EXPECT_EQ(dir.Read("d/GENREP.SNR"), "old");
  std::filesystem::remove(dir.Native("d/GENREP.SNR"));

  // An existing fingerprint database: untouched, and no repair database is
  // left beside it (the pair is all or nothing).
  flags.use_repair_db = 1;
  dir.Write("d/FINGERP.SNF", "mine");
  EXPECT_EQ(Create(&code), 0);
  EXPECT_EQ(code, CF_EXISTS);
  EXPECT_EQ(dir.Read("d/FINGERP.SNF"), "mine");
  EXPECT_FALSE(std::filesystem::exists(dir.Native("d/GENREP.SNR")));
  std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
  std::filesystem::remove(dir.Native("d/GENREP.SNR"));

  // A database that cannot be created.
  std::strcpy(CRCName, "D:\\NO\\SUCH\\DIR\\FINGERP.SNF");
  EXPECT_EQ(Create(&code), 0);
  EXPECT_EQ(code, CF_CANNOT_CREATE);
  std::filesystem::remove(dir.Native("d/GENREP.SNR"));

  // A write that fails while a database is assembled fails the run, and
  // leaves no database there that looks valid.
  std::strcpy(CRCName, "D:\\FINGERP.SNF");
  Put("A.COM", MakeComProgram(300, 0x10, 1));
  for (int repair : {0, 1}) {
    SCOPED_TRACE(repair);
    flags.use_repair_db = repair;
    FaultFailNth(FAULT_RENAME, 1);
    EXPECT_EQ(Create(&code), 0);
    // The repair database is put in place first: its failure is its own.
    EXPECT_EQ(code, repair ? CF_REPAIR_CANNOT_CREATE : CF_CANNOT_CREATE);
    FaultReset();
    if (repair) {
      RepairRead reader("D:\\GENREP.SNR");
      EXPECT_EQ(reader.valid, 0);
    } else {
      LOADFINGER load;
      EXPECT_EQ(InitVerifyEngine(CRCName, &load), nullptr);
    }
    std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
    std::filesystem::remove(dir.Native("d/GENREP.SNR"));
  }
}

TEST_F(EngineRunTest, LoadResultCodes) {
  LOADFINGER code = LF_OK;
  EXPECT_EQ(InitVerifyEngine("D:\\MISSING.SNF", &code), nullptr);
  EXPECT_EQ(code, LF_NOT_FOUND);
  dir.Write("d/OLD.SNF", "PARTITION:1 12345\r\nC:\\COMMAND.COM 4711\r\n");
  EXPECT_EQ(InitVerifyEngine("D:\\OLD.SNF", &code), nullptr);
  EXPECT_EQ(code, LF_OLD_FORMAT);
  dir.Write("d/OTHER.SNF", "something else entirely, not a fingerprint database");
  EXPECT_EQ(InitVerifyEngine("D:\\OTHER.SNF", &code), nullptr);
  EXPECT_EQ(code, LF_BAD_FILE);
  DestroyVerifyEngine(nullptr);
}

TEST_F(EngineRunTest, VerifyWithoutRepairDatabase) {
  const std::string com = MakeComProgram(3000, 0x100, 1);
  Put("PROG.COM", com);
  CreateOk();
  std::filesystem::remove(dir.Native("d/GENREP.SNR"));
  Put("PROG.COM", InfectAppend(com, false, 700, 7));
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->read->repair, nullptr);
  EXPECT_EQ(StatusOf("PROG.COM"), STATUS_NON_REPAIR);
  EXPECT_EQ(List(h, SUM_NON_REPAIR), Strings{"C:\\PROG.COM"});
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, WrongPasswordFailsInitFinger) {
  Put("A.COM", MakeComProgram(300, 0x10, 1));
  CreateOk();
  NewProcess();
  CommonSettings();
  LOADFINGER code;
  HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(InitFinger(h,
                       [] {
                         std::strcpy(Password, "SOMETHINGELSE");
                         return 1;
                       }),
            0);
  DestroyVerifyEngine(h);
}

TEST_F(EngineRunTest, DesModeRunsClean) {
  flags.signature_mode = SIGN_DES;
  Put("A.COM", MakeComProgram(300, 0x10, 1));
  Put("B.EXE", MakeExeProgram(2, 0, 0, 20000, 2));
  CreateOk();
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(StatusOf("A.COM"), STATUS_OK);
  EXPECT_EQ(StatusOf("B.EXE"), STATUS_OK);
  EXPECT_TRUE(Sectors(h).empty());
  DestroyVerifyEngine(h);
}

}  // namespace
