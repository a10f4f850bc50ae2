// The repair database writer: exact layouts, section offsets and counts,
// which files get records, and finalisation that never leaves a database
// that looks valid when it is not.
#include "repair/repair_create.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/file_bytes_view.h"
#include "repair/repair_db_testing.h"

namespace {

class RepairCreateTest : public RepairDbScene {
 protected:
  // Item head at offset `at` of a plain image.
  void ExpectHead(const std::string& plain, size_t at, uint32_t tag, uint16_t length) {
    ASSERT_LE(at + 6, plain.size());
    EXPECT_EQ(U32At(plain, at), tag) << "at " << at;
    EXPECT_EQ(U16At(plain, at + 4), length) << "at " << at;
  }
};

TEST_F(RepairCreateTest, EmptyDatabaseIs96BytesWithOffsets60_72_84) {
  Create({});
  const std::string db = Db();
  ASSERT_EQ(db.size(), 96u);
  EXPECT_EQ(db.substr(0, 32), std::string("Sentrine II - Repair database. \x1A", 32));
  EXPECT_EQ(U32At(db, 32), 0u);
  EXPECT_EQ(U16At(db, 36), 4u);
  EXPECT_EQ(U16At(db, 38), encryption_checksum);
  EXPECT_EQ(U16At(db, 40), 1u);
  const std::string plain = Plain(db);
  EXPECT_NE(plain.substr(42), db.substr(42)) << "everything behind the plain header is scrambled";
  ExpectHead(plain, 42, RT_INDEX, 12);
  EXPECT_EQ(U32At(plain, 48), 60u);
  EXPECT_EQ(U32At(plain, 52), 72u);
  EXPECT_EQ(U32At(plain, 56), 84u);
  const uint32_t sections[6] = {RT_SECTOR_SECTION,  RT_SECTOR_SECTION_END, RT_COM_SECTION,
                                RT_COM_SECTION_END, RT_EXE_SECTION,        RT_EXE_SECTION_END};
  for (int i = 0; i < 6; ++i) ExpectHead(plain, 60 + 6 * i, sections[i], 0);
  // Only the database remains: the temporary files are gone.
  EXPECT_EQ(Listing("c"), std::vector<std::string>{"REPAIR.DAT"});
  EXPECT_TRUE(Listing("tmp").empty());
}

TEST_F(RepairCreateTest, OneSectorRecordGivesOffsets60_2162_2174) {
  Create({}, 1);
  const std::string plain = Plain(Db());
  ASSERT_EQ(plain.size(), 96u + 2090u);
  EXPECT_EQ(U32At(plain, 48), 60u);
  EXPECT_EQ(U32At(plain, 52), 2162u);
  EXPECT_EQ(U32At(plain, 56), 2174u);
  ExpectHead(plain, 60, RT_SECTOR_SECTION, 1);
  ExpectHead(plain, 66, RT_SECTOR_RECORD, 2084);
  ExpectHead(plain, 72, RT_SECTOR_ADDRESS, 8);
  EXPECT_EQ(U16At(plain, 78), 0x80u);
  EXPECT_EQ(U16At(plain, 80), 0u);
  EXPECT_EQ(U16At(plain, 82), 0u);
  EXPECT_EQ(U16At(plain, 84), 1u);
  ExpectHead(plain, 86, RT_SECTOR_DATA, 2048);
  unsigned char data[2048];
  for (int k = 0; k < 2048; ++k) data[k] = static_cast<unsigned char>(k * 7);
  EXPECT_EQ(plain.substr(92, 2048), std::string(reinterpret_cast<char*>(data), 2048));
  ExpectHead(plain, 2140, RT_CHECKSUM, 4);
  EXPECT_EQ(U32At(plain, 2146), RepairSectorChecksum(data));
  ExpectHead(plain, 2150, RT_SECTOR_RECORD_END, 0);
  ExpectHead(plain, 2156, RT_SECTOR_SECTION_END, 0);
  ExpectHead(plain, 2162, RT_COM_SECTION, 0);
}

TEST_F(RepairCreateTest, ComRecordOfCA_COMHasLength117AndTakes123Bytes) {
  const std::string com = ComBytes(100, 0x20, 1);
  Put("A.COM", com);
  Create({"A.COM"});
  const std::string plain = Plain(Db());
  const uint32_t com_offset = U32At(plain, 52), exe_offset = U32At(plain, 56);
  EXPECT_EQ(com_offset, 72u);
  EXPECT_EQ(exe_offset - com_offset - 12, 123u);
  size_t at = com_offset;
  ExpectHead(plain, at, RT_COM_SECTION, 1);
  ExpectHead(plain, at += 6, RT_COM_RECORD, 117);
  ExpectHead(plain, at += 6, RT_COM_NAME, 9);
  EXPECT_EQ(plain.substr(at + 6, 9), std::string("C:\\A.COM\0", 9));
  ExpectHead(plain, at += 15, RT_FILE_SIZE, 4);
  EXPECT_EQ(U32At(plain, at + 6), 100u);
  ExpectHead(plain, at += 10, RT_CHECKSUM, 4);
  EXPECT_EQ(U32At(plain, at + 6), ChecksumOf("A.COM"));
  ExpectHead(plain, at += 10, RT_DATE_TIME, 4);
  W32FileReadOnly file(Dos("A.COM").c_str(), -1);
  EXPECT_EQ(U16At(plain, at + 6), file.Date());
  EXPECT_EQ(U16At(plain, at + 8), file.Time());
  ExpectHead(plain, at += 10, RT_COM_START, 16);
  EXPECT_EQ(plain.substr(at + 6, 16), com.substr(0, 16));
  ExpectHead(plain, at += 22, RT_COM_END, 16);
  EXPECT_EQ(plain.substr(at + 6, 16), com.substr(84, 16));
  ExpectHead(plain, at += 22, RT_COM_ENTRY, 16);
  EXPECT_EQ(plain.substr(at + 6, 16), com.substr(0x20, 16));
  ExpectHead(plain, at += 22, RT_COM_RECORD_END, 0);
  ExpectHead(plain, at += 6, RT_COM_SECTION_END, 0);
  EXPECT_EQ(at + 6, size_t(exe_offset));
}

TEST_F(RepairCreateTest, ExeRecordHasLength151AndItsStartAt512ForATwoParagraphHeader) {
  const std::string exe = ExeBytes(2000, 2, 1, 0x10, 2);
  Put("A.EXE", exe);
  Create({"A.EXE"});
  const std::string plain = Plain(Db());
  const uint32_t exe_offset = U32At(plain, 56);
  EXPECT_EQ(plain.size() - exe_offset - 12, 157u);
  size_t at = exe_offset;
  ExpectHead(plain, at, RT_EXE_SECTION, 1);
  ExpectHead(plain, at += 6, RT_EXE_RECORD, 151);
  ExpectHead(plain, at += 6, RT_EXE_NAME, 9);
  EXPECT_EQ(plain.substr(at + 6, 9), std::string("C:\\A.EXE\0", 9));
  ExpectHead(plain, at += 15, RT_FILE_SIZE, 4);
  EXPECT_EQ(U32At(plain, at + 6), 2000u);
  ExpectHead(plain, at += 10, RT_CHECKSUM, 4);
  ExpectHead(plain, at += 10, RT_DATE_TIME, 4);
  ExpectHead(plain, at += 10, RT_EXE_HEADER, 28);
  EXPECT_EQ(plain.substr(at + 6, 28), exe.substr(0, 28));
  ExpectHead(plain, at += 34, RT_EXE_START, 16);
  EXPECT_EQ(plain.substr(at + 6, 16), exe.substr(512, 16)) << "rounded up to 512, not 32";
  ExpectHead(plain, at += 22, RT_EXE_END, 16);
  EXPECT_EQ(plain.substr(at + 6, 16), exe.substr(1984, 16));
  ExpectHead(plain, at += 22, RT_EXE_ENTRY, 16);
  EXPECT_EQ(plain.substr(at + 6, 16), exe.substr(512 + 16 + 0x10, 16));
  ExpectHead(plain, at += 22, RT_EXE_RECORD_END, 0);
  ExpectHead(plain, at += 6, RT_EXE_SECTION_END, 0);
  EXPECT_EQ(at + 6, plain.size());
}

TEST(RepairLoadModuleStart, HeaderParagraphsRoundUpTo512Bytes16Bit) {
  const struct {
    uint16_t paragraphs, start;
  } cases[] = {{0, 0},     {1, 512},      {2, 512},  {31, 512}, {32, 512}, {33, 1024},
               {64, 1024}, {4064, 65024}, {4065, 0}, {4096, 0}, {65535, 0}};
  for (const auto& c : cases) EXPECT_EQ(RepairLoadModuleStart(c.paragraphs), c.start) << c.paragraphs;
}

// Which files get a record, and how many each section counts.
struct KindCase {
  const char* what;
  const char* name;
  std::string bytes;
  int written;
  int entry_len;  // -1: not checked
};

std::vector<KindCase> KindCases() {
  std::string no_mark = ExeBytes(28, 0, 0, 20, 3);
  no_mark[0] = 'X';
  no_mark[1] = 'Y';
  auto com = ComBytes;
  auto exe = ExeBytes;
  return {
      {"COM of 10 bytes is shorter than its end region", "SHORT.COM", com(10, 5, 1), 0, -1},
      {"COM not starting with a near jump", "PLAIN.COM", com(100, 0, 2), 1, 0},
      {"COM jumping beyond its end", "FAR.COM", com(100, 4000, 3), 1, 0},
      {"COM jumping near its end keeps what is there", "NEAR.COM", com(100, 95, 4), 1, 5},
      {"COM jumping exactly to its end", "EDGE.COM", com(100, 100, 5), 1, 0},
      {"extension in mixed case", "MIXED.Com", com(50, 0x10, 6), 1, 16},
      {"EXE of 20 bytes", "TINY.EXE", exe(20, 0, 0, 0, 7), 0, -1},
      {"EXE of 28 bytes without the executable mark", "NOMARK.EXE", no_mark, 1, 8},
      {"EXE whose start region lies beyond its end", "HOLE.EXE", exe(600, 40, 0, 0, 8), 0, -1},
      {"other extension", "README.TXT", std::string(100, 'r'), 0, -1},
  };
}

TEST_F(RepairCreateTest, RecordsAndCountsForEachKindOfFile) {
  using Case = KindCase;
  const std::vector<Case> cases = KindCases();
  for (const Case& c : cases) Put(c.name, c.bytes);
  {
    RepairCreate writer(Dos("REPAIR.DAT").c_str());
    ASSERT_EQ(writer.valid, 1);
    for (const Case& c : cases) {
      W32FileReadOnly file(Dos(c.name).c_str(), -1);
      EXPECT_EQ(writer.AddFile(file, 1), c.written) << c.what;
    }
    EXPECT_EQ(writer.com_count, 6) << "every COM file offered counts";
    EXPECT_EQ(writer.exe_count, 3);
    ASSERT_EQ(writer.Finish(), 1);
  }
  const std::string plain = Plain(Db());
  EXPECT_EQ(U16At(plain, U32At(plain, 52) + 4), 6u);
  EXPECT_EQ(U16At(plain, U32At(plain, 56) + 4), 3u);
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  ASSERT_EQ(reader.valid, 1);
  for (const Case& c : cases) {
    repair_struct rec;
    std::string name = Dos(c.name);
    bool exe = name.find(".EXE") != std::string::npos;
    int found = exe ? reader.GetEXEDataByName(name.c_str(), rec) : reader.GetCOMDataByName(name.c_str(), rec);
    EXPECT_EQ(found, c.written) << c.what;
    if (found && c.entry_len >= 0) {
      EXPECT_EQ(rec.entry_len, c.entry_len) << c.what;
    }
  }
}

// A file's bytes already read, served from memory, give the same record as
// the file read from disk.
TEST_F(RepairCreateTest, RecordsFromBytesInMemoryAreTheRecordsFromTheFile) {
  const RepairRegionSizes sizes{16, 16, 16};
  for (const KindCase& c : KindCases()) {
    Put(c.name, c.bytes);
    W32FileReadOnly file(Dos(c.name).c_str(), -1);
    W32FileReadOnly named(Dos(c.name).c_str(), -1);
    FileBytesView bytes(named, reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    const bool exe = std::string(c.name).find(".EXE") != std::string::npos;
    std::string from_file, from_bytes;
    const int a =
        exe ? RepairCollectEXE(file, 7, sizes, &from_file) : RepairCollectCOM(file, 7, sizes, &from_file);
    const int b =
        exe ? RepairCollectEXE(bytes, 7, sizes, &from_bytes) : RepairCollectCOM(bytes, 7, sizes, &from_bytes);
    EXPECT_EQ(a, b) << c.what;
    EXPECT_TRUE(from_file == from_bytes) << c.what;
  }
}

TEST_F(RepairCreateTest, RecordThatWouldOverflowItsLengthWordIsNotWritten) {
  Put("BIG.COM", ComBytes(70000, 0x10, 1));
  RepairCreate writer(Dos("REPAIR.DAT").c_str());
  writer.start_size = 40000;
  writer.end_size = 30000;
  W32FileReadOnly file(Dos("BIG.COM").c_str(), -1);
  EXPECT_EQ(writer.AddFile(file, 1), 0);
  writer.start_size = 30000;
  writer.end_size = 30000;
  writer.entry_size = 5000;
  EXPECT_EQ(writer.AddFile(file, 1), 1) << "a body of 65069 bytes still fits";
  ASSERT_EQ(writer.Finish(), 1);
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  repair_struct rec;
  ASSERT_EQ(reader.GetCOMData(file, rec), 1);
  EXPECT_EQ(rec.start_len, 30000);
  EXPECT_EQ(rec.entry_len, 5000);
}

TEST_F(RepairCreateTest, SecondWriterOnAnExistingNameIsNotValidAndWritesNothing) {
  Create({});
  const std::string before = Db();
  {
    RepairCreate again(Dos("REPAIR.DAT").c_str());
    EXPECT_EQ(again.valid, 0);
    EXPECT_EQ(again.Finish(), 0);
  }
  EXPECT_EQ(Db(), before);
  EXPECT_TRUE(Listing("tmp").empty());
}

// The three temporary files live by their streams: no name of theirs is
// left in the temporary directory for another process to swap.
TEST_F(RepairCreateTest, RecordsAreCollectedInTemporaryFilesWithoutNames) {
  RepairCreate writer(Dos("REPAIR.DAT").c_str());
  ASSERT_EQ(writer.valid, 1);
#ifdef _WIN32
  // Windows keeps their names in TMP while they live (no other open of them
  // succeeds); only the Windows 95 kind has the writer remove them by name.
  EXPECT_EQ(3u, Listing("tmp").size());
  if (GetWin32Type(nullptr, 0) != 3) {
#else
  EXPECT_TRUE(Listing("tmp").empty());
  {
#endif
    EXPECT_EQ(writer.exe_temp_name, nullptr);
    EXPECT_EQ(writer.com_temp_name, nullptr);
    EXPECT_EQ(writer.sector_temp_name, nullptr);
  }
  // Nothing stands at the name until assembly; the file the database is
  // assembled in lies beside it, named after it.
  EXPECT_FALSE(std::filesystem::exists(dir.Native("c/REPAIR.DAT")));
  std::vector<std::string> beside = Listing("c");
  ASSERT_EQ(beside.size(), 1u);
  EXPECT_EQ(beside[0].rfind("REPAIR.DAT.REP", 0), 0u) << beside[0];
  RepairRead early(Dos("REPAIR.DAT").c_str());
  EXPECT_EQ(early.valid, 0);
}

// Every write, flush, close, open and rename of the assembly made to fail in
// turn: the name never holds a database that opens.
TEST_F(RepairCreateTest, FailedAssemblyLeavesNoValidDatabaseAndNoTemporaryFiles) {
  Put("A.COM", ComBytes(100, 0x20, 1));
  Put("B.EXE", ExeBytes(3000, 2, 0, 0, 2));
  const FaultOp ops[] = {FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_OPEN, FAULT_RENAME};
  for (FaultOp op : ops) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << "op " << op << " call " << nth);
      std::filesystem::remove(dir.Native("c/REPAIR.DAT"));
      int finished;
      {
        RepairCreate writer(Dos("REPAIR.DAT").c_str());
        ASSERT_EQ(writer.valid, 1);
        for (const char* f : {"A.COM", "B.EXE"}) {
          W32FileReadOnly file(Dos(f).c_str(), -1);
          ASSERT_EQ(writer.AddFile(file, 5), 1);
        }
        FaultFailNth(op, nth);
        finished = writer.Finish();
      }
      FaultReset();
      EXPECT_TRUE(Listing("tmp").empty());
      RepairRead reader(Dos("REPAIR.DAT").c_str());
      if (finished) {
        // The nth call did not happen: the assembly is complete.
        EXPECT_EQ(Listing("c"), (std::vector<std::string>{"A.COM", "B.EXE", "REPAIR.DAT"}));
        EXPECT_EQ(reader.valid, 1);
        break;
      }
      // Nothing of the database is left: no file at its name, none beside it.
      EXPECT_EQ(Listing("c"), (std::vector<std::string>{"A.COM", "B.EXE"}));
      EXPECT_EQ(reader.valid, 0);
      ASSERT_LT(nth, 100);
    }
  }
}

TEST_F(RepairCreateTest, FailedRecordWriteInvalidatesTheWriter) {
  Put("A.COM", ComBytes(100, 0x20, 1));
  RepairCreate writer(Dos("REPAIR.DAT").c_str());
  W32FileReadOnly file(Dos("A.COM").c_str(), -1);
  FaultFailNth(FAULT_WRITE, 1);
  EXPECT_EQ(writer.AddFile(file, 5), 0);
  EXPECT_EQ(writer.valid, 0);
  EXPECT_EQ(writer.AddFile(file, 5), 0);
  EXPECT_EQ(writer.Finish(), 0);
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  EXPECT_EQ(reader.valid, 0);
}

// Past 65535 COM records the section's count stays at 65535 and every record
// is written and found: the reader walks the records.
TEST_F(RepairCreateTest, MoreThan65535RecordsOfAKindAreAllKept) {
  const unsigned long kRecords = 65537;
  const std::string bytes = ComBytes(64, 0x20, 3);
  {
    RepairCreate writer(Dos("REPAIR.DAT").c_str());
    ASSERT_EQ(writer.valid, 1);
    for (unsigned long i = 0; i < kRecords; ++i) {
      W32FileReadOnly name(Dos("F" + std::to_string(i) + ".COM").c_str(), 0);
      FileBytesView file(name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      ASSERT_EQ(writer.AddFile(file, i), 1) << i;
    }
    EXPECT_EQ(writer.com_count, kRecords);
    ASSERT_EQ(writer.Finish(), 1);
  }
  const std::string plain = Plain(Db());
  EXPECT_EQ(U16At(plain, U32At(plain, 52) + 4), 65535u);
  RepairRead reader(Dos("REPAIR.DAT").c_str());
  ASSERT_EQ(reader.valid, 1);
  for (unsigned long i : {0ul, 65534ul, 65535ul, 65536ul}) {
    repair_struct rec;
    ASSERT_EQ(reader.GetCOMDataByName(Dos("F" + std::to_string(i) + ".COM").c_str(), rec), 1) << i;
    EXPECT_EQ(rec.checksum, i);
  }
}

}  // namespace
