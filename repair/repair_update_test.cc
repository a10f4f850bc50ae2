// Repair database updates: byte-exact results, the reader's index following
// each update, and failures (each write, flush, close, open and replace in
// turn) that leave the database byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "repair/repair_db_testing.h"

namespace {

// Each test builds a small scene of DOS programs and a disk image, creates REPAIR.DAT from it, and
// opens it through the one reader the fixture owns. The reader then applies updates, and the tests
// compare the unscrambled bytes before and after at fixed offsets. They also check the reader's
// in-memory index against a second reader loaded from the same file. Files must exist before they
// are recorded, and the reader has to be closed before a test rewrites or removes the database
// itself.
class RepairUpdateTest : public RepairDbScene {
 protected:
  // The base scene comes first because it provides the directory written to here. Drive 0x80 is
  // then mapped to a four-sector image whose noise has a fixed seed, so sector records start from
  // the same content in each test.
  void SetUp() override {
    RepairDbScene::SetUp();
    dir.Write("disk.img", Noise(512 * 4, 77));
    SetDisks(("0x80=" + dir.Native("disk.img")).c_str());
  }
  // The reader goes before the base class takes the scene down, so it no longer holds the database
  // open. Deleting a null reader, as after Close(), does nothing.
  void TearDown() override {
    delete reader;
    RepairDbScene::TearDown();
  }
  // Ends the reader: an open database cannot be rewritten or removed on
  // Windows.
  void Close() {
    delete reader;
    reader = nullptr;
  }
  // Replaces any reader still open, so the index is loaded again from the file as it is now. Call
  // it after Create() or after writing REPAIR.DAT by hand.
  void Open() {
    delete reader;
    reader = new (MEMORY_FAR) RepairRead(Dos("REPAIR.DAT").c_str());
    ASSERT_EQ(reader->valid, 1);
  }
  // What the reader answers for each name: found, checksum, size, regions.
  static std::string Answers(RepairRead& r, const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
      repair_struct rec;
      // The extension picks the section to search, and the match is case-sensitive, so names are
      // passed in upper case.
      const bool exe = n.find(".EXE") != std::string::npos;
      const std::string dos = Dos(n);
      // A missing record becomes a line of its own instead of a test failure. Two readers must
      // therefore agree on absent names as well as on present ones.
      if (!(exe ? r.GetEXEDataByName(dos.c_str(), rec) : r.GetCOMDataByName(dos.c_str(), rec))) {
        out += n + ": none\n";
        continue;
      }
      out += n + ": " + std::to_string(rec.checksum) + " " + std::to_string(rec.size) + " " +
             std::to_string(rec.start_len) + "/" + std::to_string(rec.end_len) + "/" +
             std::to_string(rec.entry_len) + " " +
             std::string(reinterpret_cast<char*>(rec.start), rec.start_len) + "\n";
    }
    return out;
  }
  // The updated reader and a fresh one over the same file agree.
  void ExpectIndexFollows(const std::vector<std::string>& names) {
    // This reader builds its index from the file alone, while the fixture's reader adjusted its
    // own during the update. A section offset that was not moved in memory shows up as a
    // difference here.
    RepairRead fresh(Dos("REPAIR.DAT").c_str());
    ASSERT_EQ(fresh.valid, 1);
    EXPECT_EQ(Answers(*reader, names), Answers(fresh, names));
    EXPECT_EQ(reader->com_offset, fresh.com_offset);
    EXPECT_EQ(reader->exe_offset, fresh.exe_offset);
    EXPECT_EQ(reader->sector_offset, fresh.sector_offset);
  }
  void ExpectNoTemporaryFiles() {
    EXPECT_TRUE(Listing("tmp").empty());
    for (const std::string& n : Listing("c")) {
      EXPECT_NE(n.substr(0, 3), "UPD") << n;
      EXPECT_NE(n.substr(0, 3), "OLD") << n;
    }
  }

  // Owned by the fixture; null while no reader is open.
  RepairRead* reader = nullptr;
  // Covers more names than a single test records, so lookups that should find nothing are compared
  // too.
  const std::vector<std::string> names = {"A.COM", "B.COM", "C.COM", "N.COM", "X.EXE", "Y.EXE"};
};

TEST_F(RepairUpdateTest, NewComRecordGoesFirstAndMovesTheExeSectionByItsSize) {
  for (const char* f : {"A.COM", "B.COM", "C.COM"}) Put(f, ComBytes(200, 0x30, f[0]));
  Put("X.EXE", ExeBytes(1500, 2, 0, 4, 1));
  Create({"A.COM", "B.COM", "C.COM", "X.EXE"}, 1);
  Open();
  const std::string before = Plain(Db());
  // The header holds the COM section's offset at 52 and the EXE section's at 56. A section opens
  // with a 4-byte tag and a 2-byte count, so its first record starts 6 bytes in.
  const uint32_t com = U32At(before, 52), exe = U32At(before, 56);
  EXPECT_EQ(U16At(before, com + 4), 3u);

  Put("N.COM", ComBytes(300, 0x40, 9));
  W32FileReadOnly file(Dos("N.COM").c_str(), -1);
  ASSERT_EQ(reader->UpdateNew(file), 1);
  const std::string after = Plain(Db());
  // 123 bytes in all: a 6-byte record head, the 9 bytes of "C:\N.COM" with its terminator, three
  // 16-byte regions and 60 fixed bytes. The length of the program, 300, plays no part.
  const uint32_t size = 6 + 9 + 16 + 16 + 16 + 60;  // head + L
  ASSERT_EQ(after.size(), before.size() + size);
  EXPECT_EQ(after.substr(0, 42), before.substr(0, 42)) << "same seed, same plain header";
  EXPECT_EQ(U32At(after, 48), U32At(before, 48));
  EXPECT_EQ(U32At(after, 52), com);
  EXPECT_EQ(U32At(after, 56), exe + size);
  // The sector section lies between the header and the COM section, so an added COM record must
  // leave it alone.
  EXPECT_EQ(after.substr(60, com - 60), before.substr(60, com - 60));
  EXPECT_EQ(U32At(after, com), uint32_t(RT_COM_SECTION));
  EXPECT_EQ(U16At(after, com + 4), 4u);
  EXPECT_EQ(U32At(after, com + 6), uint32_t(RT_COM_RECORD));
  // The length field leaves out the record's own 6-byte head, so it reads 117 for a record of 123
  // bytes.
  EXPECT_EQ(U16At(after, com + 10), size - 6);
  // The name sits at 18: 6 bytes of section head, 6 of record head and 6 more inside the record.
  // The explicit length 9 keeps the terminating zero in the expected string.
  EXPECT_EQ(after.substr(com + 18, 9), std::string("C:\\N.COM\0", 9));
  EXPECT_EQ(after.substr(com + 6 + size), before.substr(com + 6)) << "everything behind moves unchanged";
  EXPECT_EQ(reader->exe_offset, exe + size);

  repair_struct rec;
  ASSERT_EQ(reader->GetCOMData(file, rec), 1);
  EXPECT_EQ(rec.checksum, ChecksumOf("N.COM"));
  EXPECT_EQ(rec.size, 300u);
  ExpectIndexFollows(names);
  ExpectNoTemporaryFiles();
}

TEST_F(RepairUpdateTest, NewExeRecordChangesNoOffsetAndOthersComeThrough) {
  Put("A.COM", ComBytes(200, 0x30, 1));
  Put("X.EXE", ExeBytes(1500, 2, 0, 4, 1));
  Create({"A.COM", "X.EXE"});
  Open();
  const std::string before = Plain(Db());
  Put("Y.EXE", ExeBytes(2500, 3, 1, 2, 2));
  W32FileReadOnly file(Dos("Y.EXE").c_str(), -1);
  ASSERT_EQ(reader->UpdateAnEXE(file), 1);
  const std::string after = Plain(Db());
  const uint32_t exe = U32At(before, 56);
  // The EXE section is the last one, so no stored offset depends on its size. The comparison runs
  // through the section's tag and stops just before the count, which does change.
  EXPECT_EQ(after.substr(0, exe + 4), before.substr(0, exe + 4)) << "offsets unchanged";
  EXPECT_EQ(U16At(after, exe + 4), 2u);
  EXPECT_EQ(U16At(after, exe + 10), 9 + 16 + 16 + 16 + 94);
  // The new record takes 157 bytes, 6 of head plus 151 of content, and the old first record
  // follows directly behind it.
  EXPECT_EQ(after.substr(exe + 6 + 157), before.substr(exe + 6));
  ExpectIndexFollows(names);
}

TEST_F(RepairUpdateTest, RemovingTheOnlyComRecordLeavesAnEmptySection) {
  Put("A.COM", ComBytes(200, 0x30, 1));
  Create({"A.COM"});
  Open();
  // The lower-case path must find the record stored for A.COM, so the name comparison ignores
  // case.
  ASSERT_EQ(reader->UpdateDeleted("c:\\a.com"), 1);
  const std::string after = Plain(Db());
  // A 60-byte header and three empty sections of 12 bytes each: the sections start at 60, 72 and
  // 84 and the file ends at 96.
  EXPECT_EQ(after.size(), 96u);
  EXPECT_EQ(U32At(after, 52), 72u);
  EXPECT_EQ(U32At(after, 56), 84u) << "moved back by the record's size";
  EXPECT_EQ(U16At(after, 72 + 4), 0u);
  EXPECT_EQ(reader->exe_offset, 84u);
  repair_struct rec;
  EXPECT_EQ(reader->GetCOMDataByName("C:\\A.COM", rec), 0);
  Close();
  std::filesystem::remove(dir.Native("c/REPAIR.DAT"));
  Create({});
  // Only the bytes from 42 on are compared, because a separately created database need not share
  // the start of the header.
  EXPECT_EQ(Plain(Db()).substr(42), after.substr(42)) << "the same as a database made empty";
}

TEST_F(RepairUpdateTest, RemovalOfUnknownNamesAndOfOtherExtensions) {
  Put("A.COM", ComBytes(200, 0x30, 1));
  Create({"A.COM"});
  Open();
  const std::string before = Db();
  EXPECT_EQ(reader->UpdateDeleted("C:\\X.BAK"), 1) << "only COM and EXE files have records";
  // The dot belongs to the directory, so this file has no extension. As with X.BAK, having nothing
  // to remove counts as success, unlike a COM or EXE name without a record, which answers 0.
  EXPECT_EQ(reader->UpdateDeleted("C:\\A.B\\NOEXT"), 1);
  EXPECT_EQ(reader->UpdateDeleted("C:\\Z.COM"), 0);
  EXPECT_EQ(reader->UpdateDeleted("C:\\A.EXE"), 0) << "a COM record is not in the EXE section";
  EXPECT_EQ(Db(), before);
  ExpectNoTemporaryFiles();
}

TEST_F(RepairUpdateTest, AcceptingAChangedFileKeepsTheCountAndMovesByTheSizeDifference) {
  Put("A.COM", ComBytes(200, 0x30, 1));
  Put("B.COM", ComBytes(200, 0, 2));  // no jump: no entry bytes
  Put("X.EXE", ExeBytes(1500, 2, 0, 4, 1));
  Create({"A.COM", "B.COM", "X.EXE"});
  Open();
  const std::string before = Plain(Db());
  Put("B.COM", ComBytes(400, 0x50, 3));  // now with a jump: 16 entry bytes more
  // Accepting a change takes two updates, a removal and an addition, so the count goes from 2 to 1
  // and back to 2. The name keeps its length and the file's growth from 200 to 400 bytes is stored
  // only as a number, which leaves the 16 entry bytes as the whole difference.
  ASSERT_EQ(reader->UpdateDeleted("C:\\B.COM"), 1);
  W32FileReadOnly file(Dos("B.COM").c_str(), -1);
  ASSERT_EQ(reader->UpdateNew(file), 1);
  const std::string after = Plain(Db());
  EXPECT_EQ(U16At(after, U32At(after, 52) + 4), 2u);
  EXPECT_EQ(U32At(after, 56), U32At(before, 56) + 16);
  EXPECT_EQ(after.size(), before.size() + 16);
  repair_struct rec;
  ASSERT_EQ(reader->GetCOMData(file, rec), 1);
  EXPECT_EQ(rec.size, 400u);
  EXPECT_EQ(rec.entry_len, 16);
  ExpectIndexFollows(names);
}

TEST_F(RepairUpdateTest, ANewRecordShadowsAnOlderOneUntilItIsRemoved) {
  Put("A.COM", ComBytes(200, 0x30, 1));
  Create({"A.COM"});
  Open();
  Put("A.COM", ComBytes(250, 0x30, 5));
  W32FileReadOnly file(Dos("A.COM").c_str(), -1);
  // Adding does not look for an existing record of that name. The new one goes in front, and
  // lookups stop at the first match.
  ASSERT_EQ(reader->UpdateACOM(file), 1);
  repair_struct rec;
  ASSERT_EQ(reader->GetCOMData(file, rec), 1);
  EXPECT_EQ(rec.size, 250u);
  // One call removes one record, the newest, so a second call is needed below before the name is
  // gone.
  ASSERT_EQ(reader->UpdateDeleted("C:\\A.COM"), 1);
  ASSERT_EQ(reader->GetCOMData(file, rec), 1);
  EXPECT_EQ(rec.size, 200u) << "the older record shows again";
  ExpectIndexFollows({"A.COM"});
  ASSERT_EQ(reader->UpdateDeleted("C:\\A.COM"), 1);
  EXPECT_EQ(reader->GetCOMData(file, rec), 0);
  ExpectIndexFollows({"A.COM"});
}

TEST_F(RepairUpdateTest, AddedRecordsHave16ByteRegionsWhateverTheDatabaseWasMadeWith) {
  Put("A.COM", ComBytes(200, 0x30, 1));
  {
    RepairCreate writer(Dos("REPAIR.DAT").c_str());
    // These sizes shape only the records this writer adds. The block ends the writer before the
    // reader opens the database.
    writer.start_size = 40;
    writer.end_size = 8;
    writer.entry_size = 4;
    W32FileReadOnly a(Dos("A.COM").c_str(), -1);
    ASSERT_EQ(writer.AddFile(a, 1), 1);
    ASSERT_EQ(writer.Finish(), 1);
  }
  Open();
  Put("N.COM", ComBytes(300, 0x40, 9));
  W32FileReadOnly file(Dos("N.COM").c_str(), -1);
  ASSERT_EQ(reader->UpdateACOM(file), 1);
  ExpectIndexFollows(names);
  EXPECT_NE(Answers(*reader, {"A.COM"}).find(" 40/8/4 "), std::string::npos);
  EXPECT_NE(Answers(*reader, {"N.COM"}).find(" 16/16/16 "), std::string::npos);
}

TEST_F(RepairUpdateTest, FilesThatCannotBeRecordedChangeNothing) {
  Create({});
  Open();
  const std::string before = Db();
  Put("S.COM", ComBytes(15, 0x5, 1));
  // One byte less than the 28 bytes of a DOS EXE header. S.COM above is likewise one byte shorter
  // than a 16-byte region.
  Put("S.EXE", ExeBytes(27, 0, 0, 0, 1));
  Put("H.EXE", ExeBytes(520, 2, 0, 0, 1));  // 8 bytes at its load-module start
  Put("T.TXT", "text");
  // MISSING.COM is never created, so it covers a file that could not be opened.
  for (const char* f : {"S.COM", "S.EXE", "H.EXE", "T.TXT", "MISSING.COM"}) {
    W32FileReadOnly file(Dos(f).c_str(), -1);
    EXPECT_EQ(reader->UpdateNew(file), 0) << f;
  }
  EXPECT_EQ(Db(), before);
  ExpectNoTemporaryFiles();
}

TEST_F(RepairUpdateTest, UpdatingASectorTwiceKeepsTheSizeAndStoresTheLatestContent) {
  Create({}, 2);  // records for 0x80/0/0/1 and 0x80/0/1/1
  Open();
  const std::string before = Plain(Db());
  auto sector0 = [&] { return dir.Read("disk.img").substr(0, 512); };
  for (int round = 0; round < 2; ++round) {
    std::string img = dir.Read("disk.img");
    img.replace(0, 512, Noise(512, 100 + round));
    dir.Write("disk.img", img);
    const std::string accepted = sector0();
    ASSERT_EQ(reader->UpdateSector(0x80, 0, 0, 1), 1);
    const std::string after = Plain(Db());
    ASSERT_EQ(after.size(), before.size());
    // The first record starts at 66 and its sector content at 92, so everything ahead of the
    // content must stay. Content ends at 604; the filler from there to the next record at 2156 may
    // differ and is not compared.
    EXPECT_EQ(after.substr(0, 92), before.substr(0, 92));
    EXPECT_EQ(after.substr(92, 512), accepted);
    EXPECT_EQ(after.substr(66 + 2090), before.substr(66 + 2090)) << "the other record is untouched";
    // The stored sector is the one now on the disk: repairing restores it.
    img = dir.Read("disk.img");
    // Overwrites the sector on the disk only, so the accepted content can come back from nowhere
    // but the database.
    img.replace(0, 512, std::string(512, 'V'));
    dir.Write("disk.img", img);
    ASSERT_EQ(reader->RepairSector(0x80, 0, 0, 1), 1);
    EXPECT_EQ(sector0(), accepted);
  }
  EXPECT_EQ(reader->UpdateSector(0x80, 0, 0, 2), 0) << "no record";
  // 0x180 has the low byte 0x80, so a drive number cut down to one byte would wrongly match the
  // existing record.
  EXPECT_EQ(reader->UpdateSector(0x80 + 256, 0, 0, 1), 0);
  ExpectNoTemporaryFiles();
}

// Each write, flush, close, open and replace of an update made to fail in
// turn, and each rename of the swap through an "OLD" name that replaces the
// database where no atomic replace exists: the update answers 0, the
// database is byte for byte as it was, the reader answers as before and no
// temporary file is left. When the chosen call is past the last one, the
// update succeeds.
TEST_F(RepairUpdateTest, EveryFailedStepLeavesTheDatabaseAsItWas) {
  for (const char* f : {"A.COM", "B.COM", "C.COM"}) Put(f, ComBytes(3000, 0x30, f[0]));
  Put("X.EXE", ExeBytes(1500, 2, 0, 4, 1));
  Put("N.COM", ComBytes(300, 0x40, 9));
  Create({"A.COM", "B.COM", "C.COM", "X.EXE"}, 1);
  const std::string original = Db();
  struct Update {
    const char* what;
    std::function<int(RepairRead&)> run;
  };
  const std::vector<Update> updates = {
      {"add",
       [&](RepairRead& r) {
         W32FileReadOnly f(Dos("N.COM").c_str(), -1);
         return r.UpdateNew(f);
       }},
      {"remove", [](RepairRead& r) { return r.UpdateDeleted("C:\\B.COM"); }},
      {"sector", [](RepairRead& r) { return r.UpdateSector(0x80, 0, 0, 1); }},
  };
  const struct {
    FaultOp op;
    bool swap;  // the replace falls back to the swap
  } faults[] = {{FAULT_WRITE, false}, {FAULT_FLUSH, false},  {FAULT_CLOSE, false},
                {FAULT_OPEN, false},  {FAULT_RENAME, false}, {FAULT_RENAME, true}};
  for (const Update& u : updates) {
    for (const auto& fault : faults) {
      const FaultOp op = fault.op;
      // Runs until the update makes fewer than nth calls of this kind. With three writes, for
      // example, calls 1 to 3 fail in turn and the fourth round succeeds and ends the loop.
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message()
                     << u.what << ", op " << op << (fault.swap ? " (swap)" : "") << ", call " << nth);
        // Each round starts from the original bytes and a new reader, so no earlier failure or
        // success carries over. The faults are set only after Open(), so that its calls are not
        // counted.
        Close();
        Put("REPAIR.DAT", original);
        Open();
        const std::string answers = Answers(*reader, names);
        if (fault.swap) FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 1);
        FaultFailNth(op, nth);
        const int done = u.run(*reader);
        // Faults must be off before the checks, which open and read files themselves.
        FaultReset();
        ExpectNoTemporaryFiles();
        if (done) {
          EXPECT_GT(nth, 1) << "the first call of each kind is one the update makes";
          // The disk sector has not changed since Create(), so for the sector update the
          // difference comes from the new filler behind it.
          EXPECT_NE(Db(), original);
          ExpectIndexFollows(names);
          break;
        }
        EXPECT_EQ(Db(), original);
        EXPECT_EQ(reader->valid, 1);
        EXPECT_EQ(Answers(*reader, names), answers);
        // The reader still works: the same update now succeeds.
        EXPECT_EQ(u.run(*reader), 1);
        ExpectIndexFollows(names);
        // Stops the loop if an update never gets past its chosen fault.
        ASSERT_LT(nth, 200);
      }
    }
  }
}

}  // namespace

TEST_F(RepairUpdateTest, SectionCountsNeitherWrapUpNorDown) {
  Put("A.COM", ComBytes(200, 0x30, 1));
  Create({"A.COM"});
  const uint32_t com = U32At(Plain(Db()), 52);
  // A count held at 65535 stays there when a record is added, and the
  // record is kept; a removal then counts by the records there are.
  std::string full = Plain(Db());
  // The count is a little-endian 16-bit value 4 bytes into the section, so both bytes set give
  // 65535. The edit is made on the plain bytes, which are scrambled again before the reader sees
  // them.
  full[com + 4] = char(0xFF);
  full[com + 5] = char(0xFF);
  dir.Write("c/REPAIR.DAT", Scrambled(full));
  Open();
  Put("N.COM", ComBytes(300, 0x40, 9));
  W32FileReadOnly file(Dos("N.COM").c_str(), -1);
  ASSERT_EQ(reader->UpdateNew(file), 1);
  EXPECT_EQ(U16At(Plain(Db()), com + 4), 0xFFFFu);
  repair_struct rec;
  EXPECT_EQ(reader->GetCOMDataByName("C:\\N.COM", rec), 1);
  ASSERT_EQ(reader->UpdateDeleted("C:\\N.COM"), 1);
  EXPECT_EQ(U16At(Plain(Db()), com + 4), 1u) << "one record is left";
  // The database is written by hand again below, which needs it closed.
  delete reader;
  reader = nullptr;

  // A damaged count of 0 in front of a record stays 0 when it is removed.
  std::string empty = Plain(Db());
  // Subtracting one from this 0 would wrap to 65535, the case the last check rules out.
  empty[com + 4] = 0;
  empty[com + 5] = 0;
  dir.Write("c/REPAIR.DAT", Scrambled(empty));
  Open();
  ASSERT_EQ(reader->UpdateDeleted("C:\\A.COM"), 1);
  EXPECT_EQ(U16At(Plain(Db()), com + 4), 0u);
}
