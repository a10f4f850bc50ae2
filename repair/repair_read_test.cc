// The repair database reader: header validation, first-match lookups that
// ignore case, damaged databases, sector repair through a mapped disk image,
// the classification of changed files and side names.
#include "repair/repair_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "repair/repair_db_testing.h"

namespace {

// The tests let the real writer produce REPAIR.DAT and then check what a RepairRead opened on it
// reports. To damage a database they unscramble it, overwrite bytes at known offsets and scramble
// it again, so the reader meets one wrong field and not garbled text. Those offsets follow the
// layout: a 32-byte signature, the scramble item at 32, the index item at 42 with its section
// offsets at 48, 52 and 56, and the sections from 60 on. The sector tests add a disk image mapped
// as drive 0x80, which must be recorded first, damaged second and repaired last.
class RepairReadTest : public RepairDbScene {
 protected:
  // Writes a plain image scrambled as the database.
  void PutPlain(const std::string& plain) { Put("REPAIR.DAT", Scrambled(plain)); }
  // The reader lives only for this call, so a loop can write the next image with no reader object
  // left on the old one.
  int Opens() {
    RepairRead reader(Dos("REPAIR.DAT").c_str());
    return reader.valid;
  }
};

TEST_F(RepairReadTest, HeaderValidation) {
  Put("A.COM", ComBytes(100, 0x20, 1));
  Create({"A.COM"});
  const std::string good = Plain(Db());
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;  // written over the plain image at `at`
    int valid;
  };
  std::string len16(2, '\0'), len11(2, '\0'), len4(2, '\0');
  EncodeU16(reinterpret_cast<unsigned char*>(&len16[0]), 16);
  EncodeU16(reinterpret_cast<unsigned char*>(&len11[0]), 11);
  // The value stored is 5, one more than the scramble item's body, which runs from 38 to 41, up to
  // the index tag at 42.
  EncodeU16(reinterpret_cast<unsigned char*>(&len4[0]), 5);
  const std::vector<Case> cases = {
      {"as written", 0, "", 1},
      {"first signature character", 0, "s", 0},
      {"the 0x1A mark", 31, " ", 0},
      {"scramble tag", 32, std::string("\x01", 1), 0},
      {"scramble length", 36, len4, 0},
      {"scramble method", 40, std::string("\x02", 1), 0},
      {"index tag", 42, std::string("\x02", 1), 0},
      {"index length 16 (longer items are accepted)", 46, len16, 1},
      {"index length 11", 46, len11, 0},
  };
  for (const Case& c : cases) {
    std::string plain = good;
    // The replacement covers as many bytes as it brings, so the image keeps its length and the
    // offsets behind it still hold. The empty string of the first row changes nothing.
    plain.replace(c.at, c.bytes.size(), c.bytes);
    PutPlain(plain);
    EXPECT_EQ(Opens(), c.valid) << c.what;
  }
  // The index item ends at 60 (42, a 6-byte head, 12 bytes of offsets), so even the longest cut,
  // 59, lacks one byte of it.
  for (size_t cut : {0u, 31u, 41u, 47u, 59u}) {
    Put("REPAIR.DAT", Scrambled(good).substr(0, cut));
    EXPECT_EQ(Opens(), 0) << "cut at " << cut;
  }
  std::filesystem::remove(dir.Native("c/REPAIR.DAT"));
  EXPECT_EQ(Opens(), 0) << "missing file";
}

TEST_F(RepairReadTest, LookupsIgnoreCaseAndTheFirstRecordWins) {
  Put("DOS\\X.COM", ComBytes(100, 0x20, 1));
  Put("DOS\\Y.EXE", ExeBytes(1000, 2, 0, 0, 2));
  {
    RepairCreate writer(Dos("REPAIR.DAT").c_str());
    W32FileReadOnly lower("c:\\dos\\x.com", -1);
    W32FileReadOnly exe(Dos("DOS\\Y.EXE").c_str(), -1);
    // The checksums passed here are only marks that tell the records apart: both records of x.com
    // describe the same file, and 111 or 222 shows which one a lookup returned.
    ASSERT_EQ(writer.AddFile(lower, 111), 1);
    ASSERT_EQ(writer.AddFile(lower, 222), 1);  // the same path again
    ASSERT_EQ(writer.AddFile(exe, 333), 1);
    ASSERT_EQ(writer.Finish(), 1);
  }
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  ASSERT_EQ(reader.valid, 1);
  repair_struct rec;
  W32FileReadOnly upper(Dos("DOS\\X.COM").c_str(), -1);
  ASSERT_EQ(reader.GetCOMData(upper, rec), 1);
  EXPECT_STREQ(rec.name, "c:\\dos\\x.com");
  EXPECT_EQ(rec.kind, 0);
  EXPECT_EQ(rec.checksum, 111u) << "the record nearer the start of the section";
  EXPECT_EQ(rec.size, 100u);
  EXPECT_EQ(rec.start_len, 16);
  // A COM record carries no header, so the length is 0; the EXE record below has 28 bytes.
  EXPECT_EQ(rec.header_len, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.start), 16), Get("DOS\\X.COM").substr(0, 16));

  // A failed lookup leaves the record as it was.
  EXPECT_EQ(reader.GetCOMDataByName("D:\\DOS\\X.COM", rec), 0);
  EXPECT_EQ(reader.GetEXEData(upper, rec), 0) << "a COM record is not in the EXE section";
  EXPECT_EQ(rec.checksum, 111u);
  EXPECT_STREQ(rec.name, "c:\\dos\\x.com");

  ASSERT_EQ(reader.GetEXEDataByName("c:\\DOS\\y.exe", rec), 1);
  EXPECT_EQ(rec.kind, 1);
  EXPECT_EQ(rec.checksum, 333u);
  EXPECT_EQ(rec.header_len, 28);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.header), 28), Get("DOS\\Y.EXE").substr(0, 28));
  // The start bytes of an EXE record come from its load module, at offset 512 in this file, while
  // its header bytes come from offset 0.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.start), 16), Get("DOS\\Y.EXE").substr(512, 16));
}

TEST_F(RepairReadTest, ReadersOfDatabasesWithDifferentSeedsCanBeUsedInTurn) {
  Put("A.COM", ComBytes(100, 0x20, 1));
  Create({"A.COM"});
  std::filesystem::rename(dir.Native("c/REPAIR.DAT"), dir.Native("c/ONE.DAT"));
  RepairRead one(Dos("ONE.DAT").c_str());
  // The same database under another seed.
  std::string plain = Plain(Get("ONE.DAT"));
  // Byte 38 is the first of the scramble item's body. The records keep their plain content and are
  // only scrambled differently, so both databases must give the same answers.
  plain[38] = char(plain[38] ^ 0x5A);
  PutPlain(plain);
  RepairRead two(Dos("REPAIR.DAT").c_str());  // replaces the process-wide key table
  ASSERT_EQ(one.valid, 1);
  ASSERT_EQ(two.valid, 1);
  // The readers alternate, so each lookup follows use of the other reader's key. One that relied
  // on the key set last would decode nonsense; the second round repeats this after both have been
  // used.
  for (int round = 0; round < 2; ++round) {
    repair_struct a, b;
    EXPECT_EQ(one.GetCOMDataByName("C:\\A.COM", a), 1);
    EXPECT_EQ(two.GetCOMDataByName("C:\\A.COM", b), 1);
    EXPECT_EQ(a.checksum, b.checksum);
  }
}

// Damage inside the COM section: the records before it are still found,
// the damaged one and those behind it are not, and nothing reads out of
// bounds (the fuzz target covers arbitrary bytes).
TEST_F(RepairReadTest, DamagedRecordsEndTheSectionScan) {
  for (const char* f : {"A.COM", "B.COM", "C.COM"}) Put(f, ComBytes(100, 0x20, f[0]));
  Create({"A.COM", "B.COM", "C.COM"});
  const std::string good = Plain(Db());
  const size_t com = U32At(good, 52);
  // The first 6 is the COM section's head, the second the head of A's record, and 117 that
  // record's body. The three names are equally long, so B's record has the same size.
  const size_t b_record = com + 6 + 6 + 117;  // behind A's record
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
    bool a, b, c;
  };
  auto u16 = [](uint16_t v) {
    std::string s(2, '\0');
    EncodeU16(reinterpret_cast<unsigned char*>(&s[0]), v);
    return s;
  };
  // Within B's record the tag is at 0, the length at 4 and the name item's length at 10. The name
  // takes 9 bytes with its terminator, 12 to 20, so the size item starts at 21 and its length is
  // at 25. A record length wrong by one either way already ends the scan.
  const std::vector<Case> cases = {
      {"record length one too long", b_record + 4, u16(118), true, false, false},
      {"record length one too short", b_record + 4, u16(116), true, false, false},
      {"record length beyond the file", b_record + 4, u16(65535), true, false, false},
      {"name item longer than the record", b_record + 10, u16(200), true, false, false},
      {"size item of 3 bytes", b_record + 25, u16(3), true, false, false},
      {"not a record tag", b_record, std::string("\x0c", 1), true, false, false},
      {"section header tag", com, std::string("\x0d", 1), false, false, false},
  };
  for (const Case& c : cases) {
    std::string plain = good;
    plain.replace(c.at, c.bytes.size(), c.bytes);
    PutPlain(plain);
    RepairRead reader(Dos("REPAIR.DAT").c_str());
    // The damage lies behind the header and index, so opening still succeeds and only the lookups
    // run into it.
    ASSERT_EQ(reader.valid, 1) << c.what;
    repair_struct rec;
    EXPECT_EQ(reader.GetCOMDataByName("C:\\A.COM", rec), c.a) << c.what;
    EXPECT_EQ(reader.GetCOMDataByName("C:\\B.COM", rec), c.b) << c.what;
    EXPECT_EQ(reader.GetCOMDataByName("C:\\C.COM", rec), c.c) << c.what;
  }
  // Offsets that point outside the file.
  for (size_t at : {48u, 52u, 56u}) {
    std::string plain = good;
    // The bytes read as 0x7FFFFFFF, far beyond the end of the file.
    plain.replace(at, 4, std::string("\xff\xff\xff\x7f", 4));
    PutPlain(plain);
    RepairRead reader(Dos("REPAIR.DAT").c_str());
    repair_struct rec;
    // Offset 52 holds the COM section's place. Spoiling the sector offset at 48 or the EXE offset
    // at 56 must leave COM lookups working.
    EXPECT_EQ(reader.GetCOMDataByName("C:\\A.COM", rec), at == 52 ? 0 : 1);
    EXPECT_EQ(reader.RepairSector(0x80, 0, 0, 1), 0);
  }
  // A truncated database.
  Put("REPAIR.DAT", Scrambled(good).substr(0, b_record + 50));
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  repair_struct rec;
  // The cut keeps 50 of the 123 bytes of B's record. A's record ends where B's begins, so it is
  // still whole.
  EXPECT_EQ(reader.GetCOMDataByName("C:\\A.COM", rec), 1);
  EXPECT_EQ(reader.GetCOMDataByName("C:\\B.COM", rec), 0);
}

// Sector repair against a disk image mapped as the first hard disk.
class RepairSectorTest : public RepairReadTest {
 protected:
  // The image holds eight sectors of noise. A copy stays in `original`, so a test can tell
  // restored bytes from damaged ones.
  void SetUp() override {
    RepairReadTest::SetUp();
    image = dir.Native("disk.img");
    original = Noise(512 * 8, 9);
    dir.Write("disk.img", original);
    SetDisks(("0x80=" + image).c_str());
  }
  // Sector numbers of a disk address count from 1, so cylinder 0, head 0, sector 1 is lba 0 here.
  std::string Sector(int lba) { return dir.Read("disk.img").substr(size_t(lba) * 512, 512); }
  // The data is read from the first sector of drive 0x80 whatever address is recorded, which lets
  // a test store a good sector under a drive number such as 0x180.
  void Record(std::vector<std::vector<unsigned short>> addresses) {
    RepairCreate writer(Dos("REPAIR.DAT").c_str());
    for (const auto& a : addresses) {
      unsigned char data[2048];
      // The read replaces only the first 512 bytes of the buffer; the fill gives the rest fixed
      // values before the checksum is taken.
      for (int k = 0; k < 2048; ++k) data[k] = static_cast<unsigned char>(k);
      ASSERT_EQ(rwabs(2, 0x80, 0, 0, 1, data), 0);
      writer.AddSector(a[0], a[1], a[2], a[3], data, RepairSectorChecksum(data));
    }
    ASSERT_EQ(writer.Finish(), 1);
  }
  // Call this after Record, which reads the same sector and would otherwise store the damage as
  // the good copy.
  void Damage() {
    std::string img = dir.Read("disk.img");
    img.replace(0, 512, std::string(512, 'V'));
    dir.Write("disk.img", img);
  }
  std::string image, original;
};

TEST_F(RepairSectorTest, RecordedSectorIsVerifiedAndWrittenBack) {
  Record({{0x80, 0, 0, 1}});
  Damage();
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  ASSERT_EQ(reader.valid, 1);
  EXPECT_EQ(reader.RepairSector(0x80, 0, 0, 2), 0) << "no record for sector 2";
  EXPECT_EQ(reader.RepairSector(0x80, 0, 1, 1), 0);
  // Neither failed lookup may touch the disk, so the damage must still be there before the
  // matching repair.
  EXPECT_EQ(Sector(0), std::string(512, 'V'));
  EXPECT_EQ(reader.RepairSector(0x80, 0, 0, 1), 1);
  EXPECT_EQ(Sector(0), original.substr(0, 512));
  EXPECT_EQ(dir.Read("disk.img").substr(512), original.substr(512)) << "nothing else written";
}

// Sector records that must not be written back: the disk keeps the damage.
TEST_F(RepairSectorTest, RefusedSectorRecordsWriteNothing) {
  enum Spoil { OTHER_KEY, NONE, SECTOR_BYTE, RECORD_LENGTH };
  struct Case {
    const char* what;
    unsigned short drive;  // recorded and asked for
    Spoil spoil;
  } cases[] = {
      {"the checksum fails under the key in force", 0x80, OTHER_KEY},
      {"a drive number beyond one byte never reaches another drive", 0x180, NONE},
      {"a byte of the stored sector changed", 0x80, SECTOR_BYTE},
      {"the record length no longer matches its items", 0x80, RECORD_LENGTH},
  };
  const std::string password = Password;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The OTHER_KEY case leaves a different password behind, so each round starts by restoring the
    // saved one before it records.
    std::strcpy(Password, password.c_str());
    std::remove(dir.Native("c/REPAIR.DAT").c_str());  // a writer never replaces a database
    Record({{c.drive, 0, 0, 1}});
    Damage();
    std::string plain = Plain(Db());
    switch (c.spoil) {
      // The password changes between writing and reading. The database stays intact, but its
      // stored checksum no longer agrees with one computed now.
      case OTHER_KEY: std::strcpy(Password, "ANOTHERKEYALTOGETHER"); break;
      // The record is undamaged and its address matches the request. Cut to one byte, 0x180 would
      // become 0x80, the mapped disk, so only a check of the full number prevents the write.
      case NONE: break;
      case SECTOR_BYTE:
        // The sector section starts at 60 and its first record at 66. Behind the record head (6),
        // the address item (14) and the data item's head (6), this reaches byte 100 of the stored
        // sector.
        plain[66 + 6 + 14 + 6 + 100] ^= 1;
        PutPlain(plain);
        break;
      case RECORD_LENGTH:
        // The record's length follows its 4-byte tag, so this alters the length and leaves the
        // items themselves intact.
        plain[66 + 4] = 3;
        PutPlain(plain);
        break;
    }
    RepairRead reader(Dos("REPAIR.DAT").c_str());
    EXPECT_EQ(reader.RepairSector(c.drive, 0, 0, 1), 0);
    EXPECT_EQ(Sector(0), std::string(512, 'V'));
  }
}

// A File with chosen date and time words, so the date rules can be tested.
class DatedFile : public W32FileReadOnly {
 public:
  DatedFile(const std::string& name, unsigned short d, unsigned short t)
      : W32FileReadOnly(name.c_str(), -1), d_(d), t_(t) {}
  // Both the writer and AnalFile are handed such a file, so the recorded and the present date and
  // time are exact without touching the timestamps on disk.
  unsigned short Date() override { return d_; }
  unsigned short Time() override { return t_; }

 private:
  unsigned short d_, t_;
};

TEST_F(RepairReadTest, AnalFileClassifiesChangedFiles) {
  const std::string program = ComBytes(1000, 0x100, 3);
  Put("P.COM", program);
  {
    RepairCreate writer(Dos("REPAIR.DAT").c_str());
    DatedFile file(Dos("P.COM"), 0x2345, 0x6789);
    // The real checksum is needed here, not a mark: a repair candidate counts only if it matches
    // the recorded one.
    ASSERT_EQ(writer.AddFile(file, ChecksumOf("P.COM")), 1);
    ASSERT_EQ(writer.Finish(), 1);
  }
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  ASSERT_EQ(reader.valid, 1);
  std::string broken = program;
  // The append strategy restores only the recorded first bytes and copies the rest from the file,
  // so byte 500 stays wrong and the checksum fails.
  broken[500] ^= 0x55;  // changed in the middle: no strategy rebuilds it
  struct Case {
    const char* what;
    std::string bytes;
    unsigned short date, time;
    int result;
  };
  // Result 0 means a strategy rebuilds the program. Otherwise 1 needs growth of at least 32 bytes
  // with the recorded date and time, and anything else gives 2. The low five bits of a DOS time
  // word hold the seconds: 0x6789 ^ 0x1F changes only those and still counts as equal, while ^
  // 0x20 changes the minute.
  const std::vector<Case> cases = {
      {"block appended: repairable", program + Noise(300, 4), 0x1111, 0x2222, 0},
      {"31 bytes longer, same date and time", broken + Noise(31, 5), 0x2345, 0x6789, 2},
      {"32 bytes longer, same date and time", broken + Noise(32, 5), 0x2345, 0x6789, 1},
      {"32 bytes longer, seconds differ", broken + Noise(32, 5), 0x2345, 0x6789 ^ 0x1F, 1},
      {"32 bytes longer, minute differs", broken + Noise(32, 5), 0x2345, 0x6789 ^ 0x20, 2},
      {"32 bytes longer, date differs", broken + Noise(32, 5), 0x2346, 0x6789, 2},
      {"same size", broken, 0x2345, 0x6789, 2},
  };
  for (const Case& c : cases) {
    Put("P.COM", c.bytes);
    DatedFile file(Dos("P.COM"), c.date, c.time);
    EXPECT_EQ(reader.AnalFile(file), c.result) << c.what;
    EXPECT_EQ(Get("P.COM"), c.bytes) << "analysis changes nothing: " << c.what;
  }
  // The bytes equal the recorded program, but records are found by path name, so the result is
  // still 2.
  Put("Q.COM", program);
  DatedFile unknown(Dos("Q.COM"), 0x2345, 0x6789);
  EXPECT_EQ(reader.AnalFile(unknown), 2) << "no record";
  // The listing also shows that analysis leaves no candidate or temporary file behind.
  EXPECT_EQ(Listing("c"), (std::vector<std::string>{"P.COM", "Q.COM", "REPAIR.DAT"}));
}

TEST_F(RepairReadTest, CalcBackupFilenameReplacesFromTheFirstDotOfThePath) {
  Create({});
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  char out[260];
  Put("DOS\\X.COM", "x");
  W32FileReadOnly x(Dos("DOS\\X.COM").c_str(), -1);
  reader.CalcBackupFilename(x, out);
  // The number is padded with blanks to three characters, so the trailing blanks are part of the
  // name.
  EXPECT_STREQ(out, "C:\\DOS\\X.0  ");
  Put("DOS\\X.0  ", "");
  reader.CalcBackupFilename(x, out);
  EXPECT_STREQ(out, "C:\\DOS\\X.1  ");
  // With 0 already there, this takes 1 to 11. The numbers 10 and 11 get one blank instead of two,
  // as the padding requires, and 12 is the first one free.
  for (int i = 1; i < 12; ++i) Put("DOS\\X." + std::to_string(i) + std::string(i < 10 ? 2 : 1, ' '), "");
  reader.CalcBackupFilename(x, out);
  EXPECT_STREQ(out, "C:\\DOS\\X.12 ");
  W32FileReadOnly dotted("C:\\A.B\\X.COM", -1);
  reader.CalcBackupFilename(dotted, out);
  EXPECT_STREQ(out, "C:\\A.0  ") << "a name in C:\\ built from the directory name";
  W32FileReadOnly plain("C:\\DOS\\NODOT", -1);
  reader.CalcBackupFilename(plain, out);
  // Without a dot in the path the suffix goes at its end.
  EXPECT_STREQ(out, "C:\\DOS\\NODOT.0  ");
  EXPECT_FALSE(Has("DOS\\X.12 ")) << "nothing is created";
}

}  // namespace
