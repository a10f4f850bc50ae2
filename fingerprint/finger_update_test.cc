#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/flags.h"
#include "config/run_settings.h"
#include "fingerprint/finger_auth_testing.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/finger_testing.h"
#include "fingerprint/signature.h"
#include "platform/fault_injection.h"

using namespace finger_testing;

namespace {

int AskPassword() {
  std::strcpy(Password, "SECRETPW");
  return 1;
}

// The signature SearchFile gives a file under the current settings.
uint32_t FileSignature(const std::string& dos) {
  W32FileReadOnly f(dos.c_str(), -1);
  EXPECT_EQ(1, SearchFile(f));
  return crc;
}

class FingerUpdateTest : public FingerTest {
 protected:
  void SetUp() override {
    FingerTest::SetUp();
    CreateSettings();
    // The layouts pinned here are those without strong digests; their
    // updates are tested in strong_digest_test.cc.
    strong_digest = 0;
    a = DosFile("A.COM", "first file");
    b = DosFile("DOS\\B.EXE", std::string(500, 'b'));
  }
  // A database by the writer: two files, the partition and one boot sector,
  // one hidden record; then opened with its settings loaded.
  void CreateAndOpen() {
    {
      FingerCreate w(db().c_str());
      ASSERT_EQ(0, w.status);
      char pw[] = "SECRETPW";
      ASSERT_EQ(1, w.AddOptions(pw));
      ASSERT_EQ(1, w.AddSector(0x80, 0, 0, 1, 0x1111));
      ASSERT_EQ(1, w.AddSector(0x80, 0, 1, 1, 0x2222));
      W32FileReadOnly fa(a.c_str(), -1), fb(b.c_str(), -1);
      ASSERT_EQ(1, w.AddFile(fa, FileSignature(a)));
      ASSERT_EQ(1, w.AddFile(fb, FileSignature(b)));
      char hidden[] = "C:\\DOS\\H.COM";
      ASSERT_EQ(1, w.AddHidden(hidden));
      ASSERT_EQ(1, w.Finish());
    }
    Reopen();
  }
  void Reopen() {
    delete reader;
    reader = new (MEMORY_FAR) FingerRead(db().c_str());
    ASSERT_EQ(0, reader->status);
    ASSERT_EQ(1, reader->LoadOptions(AskPassword));
  }
  void TearDown() override {
    delete reader;
    FingerTest::TearDown();
  }
  unsigned short Check(const std::string& dos) {
    W32FileReadOnly f(dos.c_str(), -1);
    return reader->CheckFile(nullptr, f, FileSignature(dos));
  }
  void ExpectNoUpdateFiles() {
    for (const std::string& e : Entries(scratch.Native("db"))) EXPECT_EQ("FINGERP.SNF", e);
  }
  // The database's bytes before its authentication block, which must hold
  // (checked by libcrypto) when there is one.
  std::string Body() {
    const std::string bytes = Bytes(db());
    if (HasSeal(bytes)) {
      EXPECT_TRUE(SealHolds(bytes, "SECRETPW"));
    }
    return Unsealed(bytes);
  }
  // The reader's index after an update equals that of the file opened anew.
  void ExpectIndexFollows() {
    FingerRead fresh(db().c_str());
    ASSERT_EQ(0, fresh.status);
    EXPECT_TRUE(reader->Content().SameAs(fresh.Content()));
  }
  // The directory offsets stored in the file and in the reader agree.
  void ExpectOffsetsFollow(const std::string& file) {
    ExpectIndexFollows();
    EXPECT_EQ(U32At(file, 48), reader->sectors_offset);
    EXPECT_EQ(U32At(file, 52), reader->files_offset);
    EXPECT_EQ(U32At(file, 56), reader->options_offset);
    EXPECT_EQ(U32At(file, 60), reader->hidden_offset);
  }

  std::string a, b;
  FingerRead* reader = nullptr;
};

TEST_F(FingerUpdateTest, UpdateNewPutsTheRecordFirstAndMovesTheLaterOffsets) {
  CreateAndOpen();
  const std::string before = Body();
  const std::string c = DosFile("NEW.COM", "a new program");
  W32FileReadOnly file(c.c_str(), -1);
  ASSERT_EQ(1, reader->UpdateNew(file));
  ExpectIndexFollows();

  const uint32_t files_at = U32At(before, 52);
  const std::string record = FileRecord(c, 13, FileSignature(c));
  EXPECT_EQ(c.size() + 1 + 38, record.size());
  std::string expected = before;
  expected.insert(files_at + 6, record);
  expected.replace(files_at + 4, 2, U16(3));
  expected.replace(56, 4, U32(U32At(before, 56) + uint32_t(record.size())));
  expected.replace(60, 4, U32(U32At(before, 60) + uint32_t(record.size())));
  const std::string after = Body();
  EXPECT_EQ(expected, after);
  ExpectOffsetsFollow(after);
  ExpectNoUpdateFiles();

  // The same object answers on the new contents.
  EXPECT_EQ(FINGER_SAME, Check(c));
  EXPECT_EQ(FINGER_SAME, Check(a));
  EXPECT_EQ(1, reader->CheckHidden("C:\\DOS\\H.COM"));
  EXPECT_EQ(FINGER_SAME, reader->CheckSector(nullptr, 0x80, 0, 1, 1, 0x2222));
  EXPECT_EQ(1, reader->LoadOptions(AskPassword));
  ASSERT_EQ(1, reader->GotoStartOfFileData());
  char name[260];
  ASSERT_EQ(1, reader->GetFileName(name));
  EXPECT_EQ(c, name);
}

TEST_F(FingerUpdateTest, AcceptingAChangedFileKeepsTheCountAndPutsItFirst) {
  CreateAndOpen();
  const std::string before = Body();
  DosFile("DOS\\B.EXE", std::string(777, 'B'));  // changed contents and size
  EXPECT_EQ(FINGER_CHANGED, Check(b));
  W32FileReadOnly file(b.c_str(), -1);
  ASSERT_EQ(1, reader->UpdateDeleted(b.c_str()));
  ExpectIndexFollows();
  ASSERT_EQ(1, reader->UpdateNew(file));

  const uint32_t files_at = U32At(before, 52);
  const std::string old_a = FileRecord(a, 10, FileSignature(a));
  const std::string old_b = before.substr(files_at + 6 + old_a.size(), FileRecord(b, 0, 0).size());
  const std::string new_b = FileRecord(b, 777, FileSignature(b));
  std::string expected = before;
  expected.replace(files_at + 6, old_a.size() + old_b.size(), new_b + old_a);
  const std::string after = Body();
  EXPECT_EQ(expected, after);
  EXPECT_EQ(2u, U16At(after, files_at + 4));
  // Same name, same record size: the offsets move by the difference, 0.
  EXPECT_EQ(U32At(before, 56), U32At(after, 56));
  EXPECT_EQ(FINGER_SAME, Check(b));
}

TEST_F(FingerUpdateTest, UpdateDeletedRemovesTheFirstMatchingRecordOnly) {
  CreateAndOpen();
  const std::string before = Body();
  // An unknown name changes nothing and makes no file.
  EXPECT_EQ(0, reader->UpdateDeleted("C:\\NONE.COM"));
  EXPECT_EQ(before, Body());
  ExpectNoUpdateFiles();

  ASSERT_EQ(1, reader->UpdateDeleted("c:\\a.com"));  // letter case ignored

  ExpectIndexFollows();
  const uint32_t files_at = U32At(before, 52);
  const uint32_t size = uint32_t(a.size() + 1 + 38);
  std::string expected = before;
  expected.erase(files_at + 6, size);
  expected.replace(files_at + 4, 2, U16(1));
  expected.replace(56, 4, U32(U32At(before, 56) - size));
  expected.replace(60, 4, U32(U32At(before, 60) - size));
  EXPECT_EQ(expected, Body());
  ExpectOffsetsFollow(Body());
  W32FileReadOnly fa(a.c_str(), -1);
  EXPECT_EQ(FINGER_NEW, reader->CheckFile(nullptr, fa, FileSignature(a)));

  // Removing the only record leaves FP_FILES 0 followed by FP_OPTIONS.
  ASSERT_EQ(1, reader->UpdateDeleted(b.c_str()));
  ExpectIndexFollows();
  const std::string after = Body();
  EXPECT_EQ(Item(FP_FILES, 0) + Item(FP_OPTIONS, 0), after.substr(files_at, 12));
  EXPECT_EQ(files_at + 12, U32At(after, 56));
  EXPECT_EQ(0, reader->UpdateDeleted(b.c_str()));
  EXPECT_EQ(1, reader->LoadOptions(AskPassword));
}

TEST_F(FingerUpdateTest, UpdateHiddenGrowsTheFileAndMovesNoOffset) {
  CreateAndOpen();
  const std::string before = Body();
  const std::string h = DosFile("X.COM", "x");
  W32FileReadOnly file(h.c_str(), -1);
  ASSERT_EQ(1, reader->UpdateHidden(file));
  ExpectIndexFollows();
  const std::string after = Body();
  const uint32_t hidden_at = U32At(before, 60);
  std::string expected = before;
  expected.insert(hidden_at + 6, HiddenRecord(h));
  expected.replace(hidden_at + 4, 2, U16(2));
  EXPECT_EQ(expected, after);
  EXPECT_EQ(before.size() + h.size() + 1 + 18, after.size());
  EXPECT_EQ(before.substr(0, 64), after.substr(0, 64));
  EXPECT_EQ(1, reader->CheckHidden(h.c_str()));
  EXPECT_EQ(1, reader->CheckHidden("C:\\DOS\\H.COM"));
}

// A disk image behind drive 0x80 whose sectors the test can change.
class FingerSectorUpdateTest : public FingerUpdateTest {
 protected:
  void SetUp() override {
    FingerUpdateTest::SetUp();
    disk = scratch.Native("disk.img");
    image.assign(512 * 63 * 2, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 7 + i / 512);
    Put(disk, image);
    SetDisks(("0x80=" + disk).c_str());
  }
  void ChangeSector(unsigned lba, char fill) {
    image.replace(lba * 512, 512, std::string(512, fill));
    image[lba * 512 + 3] = char(fill + 1);
    Put(disk, image);
  }
  // The signature the verify run computes for a sector: mode 2 for the
  // partition sector, the run's mode for a boot sector.
  uint32_t VerifySignature(unsigned lba, bool partition) {
    std::memcpy(Buffer, image.data() + lba * 512, 512);
    const int32_t mode = flags.signature_mode;
    if (partition) flags.signature_mode = 2;
    crc = 0;
    PassIndex = 0;
    MakeCRC(512, 1);
    flags.signature_mode = mode;
    return crc;
  }
  std::string disk, image;
};

TEST_F(FingerSectorUpdateTest, AnAcceptedSectorChangeVerifiesCleanInEveryMode) {
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    std::filesystem::remove(db());
    flags.signature_mode = mode;
    CreateAndOpen();  // restores mode from the database
    ASSERT_EQ(mode, int(flags.signature_mode));
    if (mode == 3) initializearrays();
    ChangeSector(0, char('P' + mode));   // partition sector, CHS 0/0/1
    ChangeSector(63, char('B' + mode));  // boot sector, CHS 0/1/1
    const std::string before = Body();
    ASSERT_EQ(1, reader->UpdateSector(0x80, 0, 0, 1));
    ExpectIndexFollows();
    ASSERT_EQ(1, reader->UpdateSector(0x80, 0, 1, 1));
    const std::string after = Body();
    EXPECT_EQ(before.size(), after.size());
    EXPECT_EQ(before.substr(0, 64), after.substr(0, 64));
    EXPECT_EQ(FINGER_SAME, reader->CheckSector(nullptr, 0x80, 0, 0, 1, VerifySignature(0, true)));
    EXPECT_EQ(FINGER_SAME, reader->CheckSector(nullptr, 0x80, 0, 1, 1, VerifySignature(63, false)));
    // Exactly the two signatures changed.
    std::string expected = before;
    expected.replace(70 + 26, 4, U32(VerifySignature(0, true)));
    expected.replace(70 + 36 + 26, 4, U32(VerifySignature(63, false)));
    EXPECT_EQ(expected, after);
    // A second update of the same sector gives the same bytes.
    ASSERT_EQ(1, reader->UpdateSector(0x80, 0, 1, 1));
    ExpectIndexFollows();
    EXPECT_EQ(after, Body());
    // Reopened, the database still verifies clean.
    Reopen();
    if (mode == 3) initializearrays();
    EXPECT_EQ(FINGER_SAME, reader->CheckSector(nullptr, 0x80, 0, 1, 1, VerifySignature(63, false)));
  }
}

TEST_F(FingerSectorUpdateTest, AnExplicitModeOverridesTheAddressRule) {
  flags.signature_mode = 1;
  CreateAndOpen();
  ChangeSector(63, 'Q');
  ASSERT_EQ(1, reader->UpdateSector(0x80, 0, 1, 1, 2));
  ExpectIndexFollows();
  EXPECT_EQ(FINGER_SAME, reader->CheckSector(nullptr, 0x80, 0, 1, 1, VerifySignature(63, true)));
  EXPECT_EQ(1, int(flags.signature_mode));  // the run's mode is restored
}

TEST_F(FingerSectorUpdateTest, AnUnknownOrUnreadableSectorChangesNothing) {
  CreateAndOpen();
  const std::string before = Body();
  EXPECT_EQ(0, reader->UpdateSector(0x80, 0, 2, 1));  // no record
  SetDisks("");
  EXPECT_EQ(0, reader->UpdateSector(0x80, 0, 0, 1));  // cannot be read
  EXPECT_EQ(before, Body());
  ExpectNoUpdateFiles();
}

// Each open, write, flush, close and rename of each update made to fail in
// turn, the renames also of the swap through an "OLD" name used where the
// platform has no atomic replace: the update answers 0, the database is
// byte for byte as it was, the reader answers as before and no temporary
// file is left. Then the update goes through.
TEST_F(FingerUpdateTest, AFailedUpdateLeavesTheDatabaseAsItWas) {
  DosFile("NEW.COM", "new");
  struct Update {
    const char* what;
    int (*run)(FingerRead&);
  } updates[] = {
      {"new",
       [](FingerRead& r) {
         W32FileReadOnly f("C:\\NEW.COM", -1);
         return r.UpdateNew(f);
       }},
      {"deleted", [](FingerRead& r) { return r.UpdateDeleted("C:\\A.COM"); }},
      {"hidden",
       [](FingerRead& r) {
         W32FileReadOnly f("C:\\NEW.COM", -1);
         return r.UpdateHidden(f);
       }},
  };
  const struct Fault {
    FaultOp op;
    bool swap;
  } faults[] = {{FAULT_OPEN, false},  {FAULT_WRITE, false},  {FAULT_FLUSH, false},
                {FAULT_CLOSE, false}, {FAULT_RENAME, false}, {FAULT_RENAME, true}};
  for (const Update& u : updates) {
    for (const Fault& fault : faults) {
      const FaultOp op = fault.op;
      SCOPED_TRACE(std::string(u.what) + " op " + std::to_string(op) + (fault.swap ? " swap" : ""));
      std::filesystem::remove(db());
      CreateAndOpen();
      const std::string before = Body();
      int n = 1;
      for (;; ++n) {
        ASSERT_LT(n, 50);
        FaultReset();
        FaultFailNth(op, n);
        if (fault.swap) FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 1);
        const int done = u.run(*reader);
        FaultReset();
        ExpectNoUpdateFiles();
        if (done) break;
        EXPECT_EQ(before, Body()) << "call " << n;
        EXPECT_EQ(FINGER_SAME, Check(a));
        EXPECT_EQ(FINGER_NEW, Check("C:\\NEW.COM"));
        EXPECT_EQ(0, reader->CheckHidden("C:\\NEW.COM"));
        FingerRead fresh(db().c_str());
        EXPECT_EQ(0, fresh.status);
      }
      EXPECT_GT(n, 1) << "the operation was never used";
      EXPECT_NE(before, Body());
    }
  }
}

TEST_F(FingerSectorUpdateTest, AFailedSectorUpdateLeavesTheDatabaseAsItWas) {
  CreateAndOpen();
  ChangeSector(0, 'Z');
  const std::string before = Body();
  const FaultOp ops[] = {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_RENAME};
  for (FaultOp op : ops) {
    FaultReset();
    FaultFailNth(op, 1);
    EXPECT_EQ(0, reader->UpdateSector(0x80, 0, 0, 1)) << op;
    FaultReset();
    EXPECT_EQ(before, Body());
    EXPECT_EQ(FINGER_SAME, reader->CheckSector(nullptr, 0x80, 0, 0, 1, 0x1111));
    ExpectNoUpdateFiles();
  }
  EXPECT_EQ(1, reader->UpdateSector(0x80, 0, 0, 1));
}

// Past 65535 records of a kind the count stays at 65535 and every record is
// kept: the updates add and remove records by the records there are, and a
// count below the limit moves as before.
TEST_F(FingerUpdateTest, ACountHeldAt65535FollowsTheRecords) {
  struct Case {
    const char* what;
    int records;         // file records in the database, the first named a
    int stored;          // its stored count
    bool add;            // add b's record, else remove a's
    int expected_count;  // the stored count after the update
  };
  const Case cases[] = {
      {"below the limit, an addition counts", 65534, 65534, true, 65535},
      {"at the limit, an addition holds it", 65535, 65535, true, 65535},
      {"past the limit, an addition holds it", 65537, 65535, true, 65535},
      {"past the limit, a removal holds it", 65537, 65535, false, 65535},
      {"one past the limit, a removal leaves 65535", 65536, 65535, false, 65535},
      {"at the limit, a removal counts down", 65535, 65535, false, 65534},
      {"below the limit, a removal counts down", 100, 100, false, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string files = FileRecord(a, 10, 1);
    for (int i = 1; i < c.records; ++i) files += FileRecord("C:\\F" + std::to_string(i), 10, 1);
    Put(db(), DatabaseImage("", 0, files, uint16_t(c.stored), OptionsList(""), "", 0));
    files.clear();
    FingerRead r(db().c_str());
    ASSERT_EQ(0, r.status);
    const uint32_t count_pos = r.Content().files.count_pos;
    if (c.add) {
      W32FileReadOnly f(b.c_str(), -1);
      ASSERT_EQ(1, r.UpdateNew(f));
    } else {
      ASSERT_EQ(1, r.UpdateDeleted(a.c_str()));
    }
    EXPECT_EQ(c.expected_count, U16At(Bytes(db()), count_pos));
    FingerRead again(db().c_str());
    ASSERT_EQ(0, again.status);
    const uint32_t want = uint32_t(c.records + (c.add ? 1 : -1));
    EXPECT_EQ(want, again.Content().files.parsed) << "every record is kept";
    // The name iteration visits every record, past a held count too.
    ASSERT_EQ(1, again.GotoStartOfFileData());
    char name[260];
    uint32_t visited = 0;
    while (!again.EndOfFileData()) visited += again.GetFileName(name);
    EXPECT_EQ(want, visited);
  }
}

// A database just below the largest size an open accepts (here padded
// behind FP_END) takes no record that would make it unopenable; a removal,
// which shrinks it, still goes through.
TEST_F(FingerUpdateTest, AnUpdateNeverGrowsTheDatabasePastWhatOpens) {
  const unsigned long limit = 1 << 20;
  SetFingerMaxFileSizeForTests(limit);
  // File records padded with an item of their own fill the database to 20
  // bytes short of the limit.
  const uint32_t target = limit - 20;
  const uint32_t base =
      uint32_t(DatabaseImage("", 0, FileRecord(a, 10, 1), 1, OptionsList(""), "", 0).size());
  std::string padded;
  uint16_t count = 1;
  for (uint32_t left = target - base; left > 0; ++count) {
    const std::string name = "C:\\PAD" + std::to_string(count);
    const uint32_t bare = uint32_t(FileRecord(name, 1, 1).size()) + 6;
    uint32_t pad = left - bare > 60000 ? 60000 : left - bare;
    if (left - bare - pad != 0 && left - bare - pad < bare) pad -= bare;  // room for the last one
    std::string record = FileRecord(name, 1, 1);
    record.replace(4, 2, U16(uint16_t(U16At(record, 4) + 6 + pad)));
    record.insert(record.size() - 6, Item(99, uint16_t(pad)) + std::string(pad, 'p'));
    padded += record;
    left -= uint32_t(record.size());
  }
  std::string image = DatabaseImage("", 0, FileRecord(a, 10, 1) + padded, count, OptionsList(""), "", 0);
  ASSERT_EQ(target, image.size());
  Put(db(), image);
  image.clear();
  reader = new (MEMORY_FAR) FingerRead(db().c_str());
  ASSERT_EQ(0, reader->status);
  W32FileReadOnly f(b.c_str(), -1);
  EXPECT_EQ(0, reader->UpdateNew(f));
  EXPECT_EQ(0, reader->UpdateHidden(f));
  EXPECT_EQ(limit - 20, std::filesystem::file_size(db()));
  ExpectNoUpdateFiles();
  EXPECT_EQ(1, reader->UpdateDeleted(a.c_str()));
  FingerRead fresh(db().c_str());
  EXPECT_EQ(0, fresh.status);
}

// Many updates in a row on a database with repeated names: after each the
// reader's index is the one a fresh open builds, and the first record of a
// name answers for it.
TEST_F(FingerUpdateTest, TheIndexFollowsALongRunOfUpdates) {
  std::string files;
  for (int i = 0; i < 40; ++i) files += FileRecord("C:\\F" + std::to_string(i % 25) + ".COM", 1, i);
  std::string hidden;
  for (int i = 0; i < 10; ++i) hidden += HiddenRecord("C:\\H" + std::to_string(i % 6) + ".COM");
  Put(db(), DatabaseImage(SectorRecord(0x80, 0, 0, 1, 1), 1, files, 40, OptionsList(""), hidden, 10));
  reader = new (MEMORY_FAR) FingerRead(db().c_str());
  ASSERT_EQ(0, reader->status);
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back(DosFile("F" + std::to_string(i) + ".COM", "x"));
  unsigned seed = 1;
  for (int step = 0; step < 150; ++step) {
    seed = seed * 1103515245u + 12345u;
    const std::string& name = names[(seed >> 8) % names.size()];
    W32FileReadOnly f(name.c_str(), -1);
    switch ((seed >> 20) % 3) {
      case 0: reader->UpdateNew(f); break;
      case 1: reader->UpdateDeleted(name.c_str()); break;
      default: reader->UpdateHidden(f); break;
    }
    ExpectIndexFollows();
    if (HasFailure()) break;
  }
}

TEST_F(FingerUpdateTest, AReaderThatDidNotOpenUpdatesNothing) {
  Put(db(), "not a database");
  FingerRead r(db().c_str());
  ASSERT_EQ(2, r.status);
  W32FileReadOnly f(a.c_str(), -1);
  EXPECT_EQ(0, r.UpdateNew(f));
  EXPECT_EQ(0, r.UpdateDeleted(a.c_str()));
  EXPECT_EQ(0, r.UpdateHidden(f));
  EXPECT_EQ(0, r.UpdateSector(0x80, 0, 0, 1));
  EXPECT_EQ("not a database", Bytes(db()));
}

// In a damaged database one section can read bytes that an update of
// another rewrites: a sector record that takes the files count for an
// item's length, a file record that takes the directory's offsets for its
// signature. After the update the reader answers on what the file holds.
// Layouts whose section walks read the bytes an update rewrites (the
// directory, another section's count) once had to be parsed again after
// each update; they are damaged databases now and do not open at all.
TEST_F(FingerUpdateTest, SectionsReadingRewrittenBytesAreRefused) {
  const std::string mark(finger_mark, 32);
  const std::string a_name = Item(FP_FILE_NAME, 9) + std::string("C:\\A.COM\0", 9);
  const std::string a_tail =
      Item(FP_FILE_SIZE, 4) + U32(1) + Item(FP_SIGNATURE, 4) + U32(1) + Item(FP_FILE_END, 0);
  const std::string b = FileRecord("C:\\B.COM", 1, 2);
  // Everything after the files section; the offsets of options and hidden.
  auto tail = [](size_t at, uint32_t* options_at, uint32_t* hidden_at) {
    *options_at = uint32_t(at + 6);
    *hidden_at = *options_at + uint32_t(OptionsList("").size());
    return Item(FP_OPTIONS, 0) + OptionsList("") + Item(FP_HIDDEN, 0) + Item(FP_END, 0);
  };
  std::vector<std::string> images;
  {
    // Sectors at 64, files at 100. The sector walk reads FP_FILES as an item
    // of 27 bytes, which ends inside the first file record at an
    // FP_SECTOR_END stored there as an item of its own.
    const std::string sectors = Item(FP_SECTORS, 1) + Item(FP_SECTOR, 30) + Item(FP_SECTOR_ADDRESS, 8) +
                                U16(0x80) + U16(0) + U16(0) + U16(1) + Item(FP_SIGNATURE, 4) + U32(0x5EC);
    const std::string files =
        Item(FP_FILES, 27) + Item(FP_FILE, 0) + a_name + Item(99, 6) + Item(FP_SECTOR_END, 0) + a_tail + b;
    uint32_t options_at, hidden_at;
    const std::string rest = tail(100 + files.size(), &options_at, &hidden_at);
    images.push_back(mark + Item(FP_FORMAT, 4) + U16(0) + U16(1) + Item(FP_DIRECTORY, 16) + U32(64) +
                     U32(100) + U32(options_at) + U32(hidden_at) + sectors + files + rest);
    ASSERT_EQ(100u, images.back().find(Item(FP_FILES, 27)));
  }
  {
    // The files section starts at 38 inside the format item's data; its
    // first record runs over the directory, whose sectors offset (13, no
    // section there) reads as FP_SIGNATURE with the files offset as length,
    // so the signature holds the options offset.
    const std::string before_dir =
        Item(FP_FILES, 2) + Item(FP_FILE, 0) + a_name + Item(99, 13) + std::string(7, 'x');
    const std::string after_dir = std::string(28, 'y') + Item(FP_FILE_END, 0) + b;
    uint32_t options_at, hidden_at;
    const std::string rest = tail(100 + after_dir.size(), &options_at, &hidden_at);
    images.push_back(mark + Item(FP_FORMAT, 40) + before_dir + Item(FP_DIRECTORY, 16) + U32(13) + U32(38) +
                     U32(options_at) + U32(hidden_at) + after_dir + rest);
    ASSERT_EQ(78u, images.back().find(Item(FP_DIRECTORY, 16)));
  }
  for (const std::string& image : images) {
    SCOPED_TRACE(images[0] == image ? "files count" : "directory");
    Put(db(), image);
    delete reader;
    reader = new (MEMORY_FAR) FingerRead(db().c_str());
    // Sections that overlap the directory or each other are damage now:
    // such a file no longer opens, so no update is ever built on it.
    EXPECT_EQ(2, reader->status);
  }
}

}  // namespace

namespace {

// Inputs the fuzzer once failed on (tests/bad/finger_read, each file the
// fuzz input: a form byte, then the database), run through its sequence of
// operations; after every update the index must equal a fresh open's.
class FingerBadInputTest : public FingerTest {};

std::string Database(const std::string& input) {
  if (input.empty()) return input;
  if ((input[0] & 1) == 0) return input.substr(1);
  const std::string rest = input.size() > 5 ? input.substr(5) : std::string();
  std::string image =
      std::string(finger_mark, 32) + Item(FP_FORMAT, 4) + U16(0) + U16(1) + Item(FP_DIRECTORY, 16);
  for (size_t i = 1; i <= 4; ++i) {
    const uint32_t pick = i < input.size() ? uint8_t(input[i]) : 0;
    image += U32(uint32_t(64 + pick * rest.size() / 256));
  }
  return image + rest;
}

TEST_F(FingerBadInputTest, EveryStoredInputKeepsTheIndexRight) {
  // CTest names the source tree (a compiler cache may make __FILE__ relative).
  const char* source = std::getenv("SENTRINE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path dir = std::filesystem::path(source) / "tests/bad/finger_read";
  ASSERT_TRUE(std::filesystem::exists(dir)) << dir;
  const std::string program = MakeFile("PROGRAM.EXE", std::string(9000, 'p'));
  const std::string disk = MakeFile("disk.img", std::string(512 * 63 * 2, 's'));
  SetDisks(("0x80=" + disk + ";0=" + disk).c_str());
  auto expect_follows = [&](int updated, FingerRead& r, const char* what) {
    if (!updated) return;
    FingerRead fresh(db().c_str());
    ASSERT_EQ(0, fresh.status) << what;
    EXPECT_TRUE(r.Content().SameAs(fresh.Content())) << what;
  };
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    ResetConfigForTests();
    Put(db(), Database(Bytes(entry.path().string())));
    FingerRead r(db().c_str());
    r.LoadOptions(nullptr);
    r.LoadOptions([] {
      std::strcpy(Password, "FUZZPASS");
      return 1;
    });
    W32FileReadOnly file(program.c_str(), -1);
    char name[260];
    if (r.GotoStartOfFileData()) {
      std::string first;
      for (int i = 0; i < 70000 && !r.EndOfFileData(); ++i)
        if (r.GetFileName(name) && first.empty()) first = name;
      if (!first.empty()) expect_follows(r.UpdateDeleted(first.c_str()), r, "deleted");
    }
    expect_follows(r.UpdateNew(file), r, "new");
    expect_follows(r.UpdateHidden(file), r, "hidden");
    expect_follows(r.UpdateSector(0x80, 0, 0, 1), r, "partition");
    expect_follows(r.UpdateSector(0, 0, 0, 1, 3), r, "floppy boot");
  }
}

}  // namespace
