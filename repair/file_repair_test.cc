// File repair end to end: real COM and EXE programs recorded with
// RepairCreate, changed the four ways the strategies undo, then analysed and
// rebuilt byte for byte.
#include "repair/file_repair.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "repair/file_repair_testing.h"
#include "tests/support/test_programs.h"

namespace {

using Strategy = int (RepairRead::*)(File&, char*, const repair_struct*, int);
const Strategy kStrategies[] = {&RepairRead::RepairAppend, &RepairRead::RepairStarter,
                                &RepairRead::RepairTopsy, &RepairRead::RepairEXEInsert};
const char* const kStrategyNames[] = {"RepairAppend", "RepairStarter", "RepairTopsy", "RepairEXEInsert"};
enum { APPEND, STARTER, TOPSY, EXE_INSERT };

const std::string kCom = MakeComProgram(1000, 0x200, 1);
const std::string kExe = MakeExeProgram(2, 0, 0x40, 3000, 2);  // load module recorded at 512
const std::string kExe32 = MakeExeProgram(32, 1, 8, 3000, 3);  // header area of 512 bytes

// The bytes with the one at `at` set to the first byte of `program`.
std::string WithFirstByteAt(std::string bytes, std::size_t at, const std::string& program) {
  bytes[at] = program[0];
  return bytes;
}
std::string WithFirstByteAt(const std::string& program, std::size_t at) {
  return WithFirstByteAt(program, at, program);
}
// Search windows end at file offsets 1023, 2031, 3039, 4047, ... (1024 bytes,
// then 1008 new ones behind the 16 carried over). In these programs a window
// of the changed file ends in the first byte of the recorded start, long
// before the start itself.
const std::string kComEarlyByte = WithFirstByteAt(MakeComProgram(6000, 0x200, 4), 1023);
const std::string kComLaterByte = WithFirstByteAt(MakeComProgram(6000, 0x200, 5), 4047);
// A large program: its load module ends many windows in an 'M' by chance.
const std::string kLargeExe = MakeExeProgram(2, 0, 0x40, std::size_t(1) << 20, 6);

struct InfectionCase {
  const char* what;
  const char* name;
  std::string program;
  std::string infected;
  int strategy;  // the one that rebuilds it
};

const std::vector<InfectionCase>& Infections() {
  static const std::vector<InfectionCase> cases = {
      {"COM, block appended, start jumps to it", "PROG.COM", kCom, InfectAppend(kCom, false, 500, 11),
       APPEND},
      {"COM, block in front", "PROG.COM", kCom, InfectPrepend(kCom, 700, 12), STARTER},
      {"COM, start straddles two windows", "PROG.COM", kCom, InfectPrepend(kCom, 1016, 13), STARTER},
      {"COM, start several windows in", "PROG.COM", kCom, InfectPrepend(kCom, 5000, 14), STARTER},
      {"COM, first part moved to the end", "PROG.COM", kCom, InfectTopsy(kCom, 600, 15), TOPSY},
      {"EXE, block appended, entry point moved", "PROG.EXE", kExe, InfectAppend(kExe, true, 800, 16), APPEND},
      {"EXE, block in front", "PROG.EXE", kExe, InfectPrepend(kExe, 700, 17), STARTER},
      {"EXE, first part moved to the end", "PROG.EXE", kExe, InfectTopsy(kExe, 600, 18), TOPSY},
      {"EXE, code behind the header", "PROG.EXE", kExe32, InfectInsert(kExe32, 512, 800, 19), EXE_INSERT},
      {"COM moved to the end, the first window ends in its first byte", "PROG.COM", kComEarlyByte,
       InfectTopsy(kComEarlyByte, 600, 20), TOPSY},
      {"COM moved to the end, a later window ends in its first byte", "PROG.COM", kComLaterByte,
       InfectTopsy(kComLaterByte, 600, 22), TOPSY},
      {"COM behind a block, a window of the block ends in its first byte", "PROG.COM", kCom,
       WithFirstByteAt(InfectPrepend(kCom, 5000, 23), 2031, kCom), STARTER},
      {"large EXE, first part moved to the end", "PROG.EXE", kLargeExe, InfectTopsy(kLargeExe, 4096, 24),
       TOPSY},
  };
  return cases;
}

bool IsExe(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".EXE"; }

class FileRepairTest : public FileRepairScene {
 protected:
  int Strategy(int which, const std::string& name, int analyse_only) {
    W32File file(Dos(name).c_str(), -1);
    repair_struct rec;
    const int found = IsExe(name) ? reader->GetEXEData(file, rec) : reader->GetCOMData(file, rec);
    if (!found) return -1;
    char side[260] = "";
    return (reader->*kStrategies[which])(file, side, &rec, analyse_only);
  }
  int Repair(const std::string& name, int analyse_only, char* side) {
    W32File file(Dos(name).c_str(), -1);
    return reader->RepairFile(file, side, analyse_only);
  }
};

TEST_F(FileRepairTest, EachChangeIsUndoneByItsStrategyAfterTheOthersFail) {
  for (const InfectionCase& c : Infections()) {
    SCOPED_TRACE(c.what);
    Put(c.name, c.program);
    Record({c.name});
    Put(c.name, c.infected);
    const std::vector<std::string> before = DriveListing();

    // Alone, and analysing only: the strategies tried before the right one
    // fail, the right one succeeds, and none of them leaves a trace.
    for (int s = 0; s <= c.strategy; ++s) {
      EXPECT_EQ(Strategy(s, c.name, 1), s == c.strategy ? 1 : 0) << kStrategyNames[s];
      EXPECT_EQ(Get(c.name), c.infected);
      EXPECT_EQ(DriveListing(), before);
      EXPECT_TRUE(TempListing().empty());
    }

    char side[260] = "";
    ASSERT_EQ(Repair(c.name, 0, side), 1);
    EXPECT_TRUE(Get(c.name) == c.program) << "not rebuilt byte for byte";
    // The candidate was built beside the file, under a name made from it.
    const std::string made = Dos(c.name) + ".RRR";
    EXPECT_EQ(std::string(side).substr(0, made.size()), made);
    EXPECT_EQ(std::string(side).size(), made.size() + 6);
    EXPECT_EQ(DriveListing(), before) << "the side file and the changed file are gone";
    EXPECT_TRUE(TempListing().empty());

    Forget();
  }
}

#ifndef _WIN32
// A repaired file keeps the changed file's permission bits and group (the
// owner only a privileged process could give, so the test's own is kept).
TEST_F(FileRepairTest, ARepairedFileKeepsThePermissionsAndGroupOfTheChangedFile) {
  const InfectionCase& c = Infections()[1];
  Put(c.name, c.program);
  Record({c.name});
  Put(c.name, c.infected);
  const std::string native = dir.Native("c/" + std::string(c.name));
  ASSERT_EQ(chmod(native.c_str(), 0751), 0);
  struct stat before;
  ASSERT_EQ(stat(native.c_str(), &before), 0);
  char side[260] = "";
  ASSERT_EQ(Repair(c.name, 0, side), 1);
  EXPECT_TRUE(Get(c.name) == c.program);
  struct stat after;
  ASSERT_EQ(stat(native.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new copy was swapped in";
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
}
#endif

TEST_F(FileRepairTest, AnalysingLeavesTheFileAndNoCandidate) {
  const InfectionCase& c = Infections()[1];
  Put(c.name, c.program);
  Record({c.name});
  Put(c.name, c.infected);
  const std::vector<std::string> before = DriveListing();
  char side[260] = "unchanged";
  EXPECT_EQ(Repair(c.name, 1, side), 1);
  EXPECT_EQ(Get(c.name), c.infected);
  EXPECT_EQ(DriveListing(), before);
  EXPECT_TRUE(TempListing().empty());
  EXPECT_STREQ(side, "unchanged");
}

// Changes no strategy can undo leave the file exactly as it was.
TEST_F(FileRepairTest, UnrepairableChangesLeaveTheFileAsItWas) {
  struct Case {
    const char* what;
    const char* name;
    std::string program;
    std::function<std::string(const std::string&)> change;
  } cases[] = {
      {"COM changed in the middle", "MID.COM", kCom,
       [](std::string p) {
         p[500] ^= 1;
         return p;
       }},
      {"COM start at offset 0, changed further on", "ZERO.COM", kCom,
       [](std::string p) {
         p[900] ^= 0x40;
         return p + "tail";
       }},
      {"EXE with header and module changed", "BOTH.EXE", kExe,
       [](std::string p) {
         p[22] ^= 1;
         p[2000] ^= 1;
         return p + FillerBytes(300, 5);
       }},
      {"COM cut short", "SHORT.COM", kCom, [](std::string p) { return p.substr(0, 600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.name, c.program);
    Record({c.name});
    const std::string changed = c.change(c.program);
    Put(c.name, changed);
    const std::vector<std::string> before = DriveListing();
    char side[260] = "";
    EXPECT_EQ(Repair(c.name, 0, side), 0);
    EXPECT_EQ(Get(c.name), changed);
    EXPECT_EQ(DriveListing(), before);
    EXPECT_TRUE(TempListing().empty());
    Forget();
  }
}

// However the record came to be wrong, only a matching checksum is written.
TEST_F(FileRepairTest, AWrongRecordedChecksumRepairsNothing) {
  const InfectionCase& c = Infections()[0];
  Put(c.name, c.program);
  Record({c.name}, 16, 1);
  Put(c.name, c.infected);
  char side[260] = "";
  EXPECT_EQ(Repair(c.name, 0, side), 0);
  EXPECT_EQ(Get(c.name), c.infected);
  EXPECT_TRUE(TempListing().empty());
}

TEST_F(FileRepairTest, OnlyRecordedCOMAndEXEFilesAreRepaired) {
  Put("PROG.COM", kCom);
  Put("OTHER.COM", MakeComProgram(800, 0x100, 7));
  Record({"PROG.COM"});
  Put("OTHER.COM", InfectPrepend(MakeComProgram(800, 0x100, 7), 700, 8));
  Put("PROG.BIN", InfectPrepend(kCom, 700, 9));
  char side[260] = "";
  EXPECT_EQ(Repair("OTHER.COM", 0, side), 0) << "no record";
  EXPECT_EQ(Repair("PROG.BIN", 0, side), 0) << "not an executable extension";
  // A COM record does not serve an EXE file of the same base name.
  Put("PROG.EXE", InfectPrepend(kCom, 700, 9));
  EXPECT_EQ(Repair("PROG.EXE", 0, side), 0);
}

TEST_F(FileRepairTest, ExtensionIsComparedWithoutCase) {
  Put("prog.com", kCom);
  Record({"prog.com"});
  Put("prog.com", InfectPrepend(kCom, 700, 21));
  char side[260] = "";
  EXPECT_EQ(Repair("prog.com", 0, side), 1);
  EXPECT_EQ(Get("prog.com"), kCom);
}

// A start region of 1024 bytes or more is carried across window reads.
TEST_F(FileRepairTest, LongRecordedStartIsFound) {
  const std::string program = MakeComProgram(6000, 0x300, 31);
  Put("LONG.COM", program);
  Record({"LONG.COM"}, 1500);
  Put("LONG.COM", InfectPrepend(program, 3000, 32));
  char side[260] = "";
  ASSERT_EQ(Repair("LONG.COM", 0, side), 1);
  EXPECT_TRUE(Get("LONG.COM") == program);
}

TEST_F(FileRepairTest, TheRunsSignatureSettingsAndStateSurvive) {
  const InfectionCase& c = Infections()[4];
  Put(c.name, c.program);
  Record({c.name});
  Put(c.name, c.infected);
  flags.signature_mode = SIGN_WHOLE_SUM;
  flags.sample_step = 7;
  flags.turbo = 1;
  crc = 0x123456;
  PassIndex = 3;
  char side[260] = "";
  ASSERT_EQ(Repair(c.name, 0, side), 1);
  // Copies: the packed record's fields cannot be bound by reference.
  const int mode = flags.signature_mode, step = flags.sample_step, turbo = flags.turbo;
  EXPECT_EQ(mode, SIGN_WHOLE_SUM);
  EXPECT_EQ(step, 7);
  EXPECT_EQ(turbo, 1);
  EXPECT_EQ(crc, 0x123456u);
  EXPECT_EQ(PassIndex, 3);
}

TEST_F(FileRepairTest, RepairChecksumIsTheWholeFileCheckChecksum) {
  // Every byte counts, also in the middle of a file larger than 8192 bytes,
  // which the head-and-tail reading of the run would skip.
  const std::string program = MakeComProgram(20000, 0x100, 41);
  std::string changed = program;
  changed[10000] ^= 1;
  Put("A.COM", program);
  Put("B.COM", changed);
  W32File a(Dos("A.COM").c_str(), -1), b(Dos("B.COM").c_str(), -1), none(Dos("NONE.COM").c_str(), -1);
  uint32_t sa = 0, sb = 0, sn = 7;
  ASSERT_EQ(RepairChecksum(a, &sa), 1);
  ASSERT_EQ(RepairChecksum(b, &sb), 1);
  EXPECT_NE(sa, sb);
  EXPECT_EQ(RepairChecksum(none, &sn), 0);
  EXPECT_EQ(sn, 7u);
}

// An analysis folds the checksum of the bytes it would write: in pieces of
// any length it equals the checksum of the file made of them, and the
// signature state of the run is left alone.
TEST_F(FileRepairTest, FoldedChecksumIsTheFilesChecksum) {
  const std::string program = MakeComProgram(30011, 0x100, 42);
  Put("A.COM", program);
  W32File a(Dos("A.COM").c_str(), -1);
  uint32_t whole = 0;
  ASSERT_EQ(RepairChecksum(a, &whole), 1);
  for (unsigned long piece : {1ul, 7ul, 1024ul, 8192ul, 8193ul, 30011ul}) {
    SCOPED_TRACE(piece);
    crc = 0x123456;
    PassIndex = 3;
    RepairChecksumFold fold;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(program.data());
    for (unsigned long at = 0; at < program.size(); at += piece)
      fold.Add(bytes + at, std::min<unsigned long>(piece, static_cast<unsigned long>(program.size() - at)));
    EXPECT_EQ(fold.Sum(), whole);
    EXPECT_EQ(crc, 0x123456u);
    EXPECT_EQ(PassIndex, 3);
  }
  EXPECT_EQ(RepairChecksumFold().Sum(), 0u) << "an empty candidate";
}

}  // namespace
