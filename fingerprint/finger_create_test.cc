#include "fingerprint/finger_create.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "config/flags.h"
#include "config/run_settings.h"
#include "fingerprint/finger_auth_testing.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/finger_testing.h"
#include "platform/fault_injection.h"

using namespace finger_testing;

namespace {

uint64_t MicrosecondsNow() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
}

class FingerCreateTest : public FingerTest {
 protected:
  // These tests pin the layout of a database without strong digests
  // ("/NOSTRONG"), byte for byte as it was before them; the strong section
  // is tested in strong_digest_test.cc.
  void SetUp() override {
    FingerTest::SetUp();
    strong_digest = 0;
  }
  // The expected options list, built by hand from the current settings.
  std::string ExpectedOptions(const char* password) {
    std::string items = Item(FP_PASSWORD_CHECK, 2) + U16(FingerPasswordCheck(password));
    unsigned char stored[FLAGS_SIZE];
    StoreFlags(flags, stored);
    items += Item(FP_SETTINGS, 74) + std::string(reinterpret_cast<char*>(stored), 74);
    items += Item(FP_SCAN_DIRS, uint16_t(std::strlen(directories_to_scan))) + directories_to_scan;
    items += Item(FP_IGNORE_DIRS, uint16_t(std::strlen(directories_to_ignore))) + directories_to_ignore;
    if (report_filename)
      items += Item(FP_REPORT_NAME, uint16_t(std::strlen(report_filename) + 1)) +
               std::string(report_filename, std::strlen(report_filename) + 1);
    else
      items += Item(FP_REPORT_NAME, 0);
    std::string ext;
    for (int i = 0; EXE_extensions[i]; ++i)
      ext += Item(FP_EXTENSION, uint16_t(std::strlen(EXE_extensions[i]) + 1)) +
             std::string(EXE_extensions[i], std::strlen(EXE_extensions[i]) + 1);
    items += Item(FP_EXTENSIONS, uint16_t(ext.size())) + ext + Item(FP_EXTENSIONS_END, 0);
    items += Item(FP_REPAIR_NAME, uint16_t(std::strlen(RepairName) + 1)) +
             std::string(RepairName, std::strlen(RepairName) + 1);
    items += Item(FP_OPTIONS_END, 0);
    return Item(FP_OPTIONS_BEGIN, uint16_t(items.size())) + items;
  }
  // No temporary file of the writer is left anywhere.
  void ExpectNoTemporaries() {
    EXPECT_TRUE(Entries(tmp_dir()).empty());
    for (const std::string& e : Entries(scratch.Native("db")))
      if (e != "FINGERP.SNF") {
        EXPECT_NE("FIN", e.substr(0, 3)) << e;
      }
  }
};

TEST_F(FingerCreateTest, WritesTheExactFormatWithoutSectors) {
  CreateSettings();
  report_filename = HeapText("sentrine.rep");
  const std::string a = MakeFile("A.COM", "abc");
  const std::string b = MakeFile("dir/LONGER.EXE", std::string(1000, 'x'));
  char password[] = "SECRETPW";
  uint64_t before = 0;
  {
    FingerCreate w(db().c_str());
    ASSERT_EQ(0, w.status);
    EXPECT_EQ(1, w.AddOptions(password));
    W32FileReadOnly fa(a.c_str(), -1), fb(b.c_str(), -1);
    EXPECT_EQ(1, w.AddFile(fa, 0x11223344));
    EXPECT_EQ(1, w.AddFile(fb, 0xA0B0C0D0));
    char hidden[] = "C:\\DOS\\FORMAT.COM";
    EXPECT_EQ(1, w.AddHidden(hidden));
    before = MicrosecondsNow();
    // The database exists, empty, until the writer finishes.
    EXPECT_EQ("", Bytes(db()));
    EXPECT_EQ(1, w.Finish());
  }
  const uint64_t after = MicrosecondsNow();
  const std::string sealed = Bytes(db());
  // The database ends in its authentication block, keyed by the password.
  EXPECT_TRUE(SealHolds(sealed, "SECRETPW"));
  EXPECT_FALSE(SealHolds(sealed, "SECRETPX"));
  const std::string file = Unsealed(sealed);
  EXPECT_EQ(file.size() + FINGER_AUTH_SIZE, sealed.size());
  EXPECT_EQ(U32At(sealed, file.size()), uint32_t(FP_AUTH));
  EXPECT_EQ(U16At(sealed, file.size() + 4), FINGER_AUTH_DATA);
  EXPECT_EQ(U16At(sealed, file.size() + 6), FINGER_AUTH_SCHEME);
  EXPECT_EQ(U32At(sealed, file.size() + 8), finger_auth_iterations);
  // 66 bytes of data: scheme, count, salt (12), the time the series began
  // (28, 64 bits of microseconds) and its generation (36, 1 for a create
  // run), the MAC (40).
  EXPECT_EQ(72u, FINGER_AUTH_SIZE);
  const uint64_t created = U32At(sealed, file.size() + 28) | uint64_t(U32At(sealed, file.size() + 32)) << 32;
  EXPECT_LE(before, created);
  EXPECT_GE(after, created);
  EXPECT_EQ(1u, U32At(sealed, file.size() + 36));
  EXPECT_EQ(sealed.size() - 32, file.size() + 40);
  const std::string files = FileRecord(a, 3, 0x11223344) + FileRecord(b, 1000, 0xA0B0C0D0);
  EXPECT_EQ(
      DatabaseImage("", 0, files, 2, ExpectedOptions("SECRETPW"), HiddenRecord("C:\\DOS\\FORMAT.COM"), 1),
      file);
  // The figures the format promises, read straight off the bytes.
  EXPECT_EQ(76u, U32At(file, 52));  // files offset with no sectors
  EXPECT_EQ(uint32_t(FP_FILES), U32At(file, 76));
  EXPECT_EQ(a.size() + 1 + 38, FileRecord(a, 3, 0).size());  // n + 38 per file record
  EXPECT_EQ(a.size() + 1 + 32, U16At(file, 82 + 4));         // FP_FILE value n + 32
  const uint32_t options_at = U32At(file, 56);
  EXPECT_EQ(uint32_t(FP_OPTIONS), U32At(file, options_at - 6));
  EXPECT_EQ(0u, U16At(file, options_at - 2));  // FP_OPTIONS carries 0
  EXPECT_EQ(uint32_t(FP_OPTIONS_BEGIN), U32At(file, options_at));
  const uint32_t hidden_at = U32At(file, 60);
  EXPECT_EQ(uint32_t(FP_HIDDEN), U32At(file, hidden_at));
  EXPECT_EQ(Item(FP_END, 0), file.substr(file.size() - 6));
  ExpectNoTemporaries();
}

// Finish is not called here, so the destructor has to complete the file. The options arrive
// between two sectors, yet the sectors must come out adjacent and in their order of arrival.
TEST_F(FingerCreateTest, SectorsComeFirstInTheOrderAdded) {
  CreateSettings();
  char password[] = "SECRETPW";
  {
    FingerCreate w(db().c_str());
    ASSERT_EQ(0, w.status);
    EXPECT_EQ(1, w.AddSector(0x80, 0, 0, 1, 0x00ABCDEF));
    EXPECT_EQ(1, w.AddOptions(password));  // any interleaving of the kinds
    EXPECT_EQ(1, w.AddSector(0x80, 0, 1, 1, 7));
  }
  const std::string sectors = SectorRecord(0x80, 0, 0, 1, 0x00ABCDEF) + SectorRecord(0x80, 0, 1, 1, 7);
  EXPECT_EQ(72u, sectors.size());  // 36 bytes each
  EXPECT_TRUE(SealHolds(Bytes(db()), "SECRETPW"));
  const std::string file = Unsealed(Bytes(db()));
  EXPECT_EQ(DatabaseImage(sectors, 2, "", 0, ExpectedOptions("SECRETPW"), "", 0), file);
  // 64 bytes of mark, format and directory, the 6-byte section item, two records of 36 and the
  // 6-byte end item put the files section at 148.
  EXPECT_EQ(64u + 6 + 72 + 6, U32At(file, 52));
  // No files: FP_FILES with count 0 is followed at once by FP_OPTIONS.
  EXPECT_EQ(Item(FP_FILES, 0) + Item(FP_OPTIONS, 0), file.substr(148, 12));
}

TEST_F(FingerCreateTest, OptionItemsCarryTheirZerosAsTheFormatSays) {
  CreateSettings();  // no report file
  char password[] = "SECRETPW";
  {
    FingerCreate w(db().c_str());
    ASSERT_EQ(1, w.AddOptions(password));
  }
  const std::string file = Bytes(db());
  // The hidden section follows the options directly, so the difference of the two offsets is the
  // length of the options list.
  const std::string options = file.substr(U32At(file, 56), U32At(file, 60) - U32At(file, 56));
  // Directory lists without a zero, names and extensions with one, and an
  // empty report name as value 0.
  const std::string scan = Item(FP_SCAN_DIRS, 7) + "C:\\;D:\\";
  EXPECT_NE(std::string::npos, options.find(scan + Item(FP_IGNORE_DIRS, 12) + "C:\\RECYCLED;" +
                                            Item(FP_REPORT_NAME, 0) + Item(FP_EXTENSIONS, 20)));
  EXPECT_NE(std::string::npos,
            options.find(Item(FP_EXTENSION, 4) + std::string("COM\0", 4) + Item(FP_EXTENSION, 4) +
                         std::string("EXE\0", 4) + Item(FP_EXTENSIONS_END, 0) + Item(FP_REPAIR_NAME, 11) +
                         std::string("GENREP.SNR\0", 11) + Item(FP_OPTIONS_END, 0)));
  // The value does not count the 6 bytes of the FP_OPTIONS_BEGIN item itself.
  EXPECT_EQ(options.size() - 6, U16At(options, 4));  // FP_OPTIONS_BEGIN: the rest, end included
}

// The eight-letter case adds up to 1960. In the last case position 1 times -23 is stored as 65513;
// an unsigned reading of the byte would give 233 instead.
TEST(FingerPasswordCheckTest, SumsPositionTimesSignedCharacter) {
  struct Case {
    const char* password;
    unsigned short check;
  } cases[] = {
      {"", 0},
      {"A", 0},  // position 0 never counts
      {"ABCDEFGH", 1 * 66 + 2 * 67 + 3 * 68 + 4 * 69 + 5 * 70 + 6 * 71 + 7 * 72},
      {"A\xE9", static_cast<unsigned short>(-23)},  // 0xE9 is -23 as a signed byte
  };
  for (const Case& c : cases) EXPECT_EQ(c.check, FingerPasswordCheck(c.password)) << c.password;
  // 16-bit wrap-around.
  std::string long_pw(127, 'Z');
  // The positions 0 to 126 add up to 8001, times 90 for 'Z' is 720090, which leaves 64730 after
  // the 16-bit wrap.
  unsigned sum = 0;
  for (unsigned i = 0; i < 127; ++i) sum += i * 'Z';
  EXPECT_EQ(static_cast<unsigned short>(sum), FingerPasswordCheck(long_pw.c_str()));
}

TEST_F(FingerCreateTest, AnExistingFileIsLeftByteForByte) {
  Put(db(), "precious contents");
  {
    FingerCreate w(db().c_str());
    EXPECT_EQ(1, w.status);
    char password[] = "SECRETPW";
    EXPECT_EQ(0, w.AddOptions(password));
    EXPECT_EQ(0, w.Finish());
  }
  // Compared after the block ends, so the destructor is also shown to leave the refused file
  // alone.
  EXPECT_EQ("precious contents", Bytes(db()));
  ExpectNoTemporaries();
}

TEST_F(FingerCreateTest, ANameThatCannotBeCreatedLeavesNothing) {
  const std::string name = scratch.Native("missing/dir/X.SNF");
  FingerCreate w(name.c_str());
  EXPECT_EQ(2, w.status);
  char hidden[] = "C:\\X.COM";
  EXPECT_EQ(0, w.AddHidden(hidden));
  // Checked while the writer still exists: cleaning up after a failed creation must not wait for
  // the destructor.
  ExpectNoTemporaries();
}

TEST_F(FingerCreateTest, AFileThatCannotBeOpenedIsSkippedAndTheRunGoesOn) {
  CreateSettings();
  const std::string a = MakeFile("A.COM", "abc");
  {
    FingerCreate w(db().c_str());
    ASSERT_EQ(1, w.AddOptions(Password));
    W32FileReadOnly gone(scratch.Native("GONE.COM").c_str(), 10);
    EXPECT_EQ(0, w.AddFile(gone, 1));
    // A source file that cannot be opened costs only its own record. Had it set a failure, the
    // writer would ignore the later records and Finish would return 0.
    EXPECT_EQ(FC_FAIL_NONE, w.failure);
    W32FileReadOnly fa(a.c_str(), -1);
    EXPECT_EQ(1, w.AddFile(fa, 2));
    EXPECT_EQ(1, w.file_count);
    EXPECT_EQ(1, w.Finish());
  }
  FingerRead r(db().c_str());
  ASSERT_EQ(0, r.status);
  ASSERT_EQ(1, r.GotoStartOfFileData());
  char name[260];
  EXPECT_EQ(1, r.GetFileName(name));
  EXPECT_EQ(a, name);
  EXPECT_TRUE(r.EndOfFileData());
}

// Past 65535 records of a kind the database still holds every record; its
// count stays at 65535 and the reader walks the records.
TEST_F(FingerCreateTest, MoreThan65535RecordsAreAllKeptUnderAHeldCount) {
  CreateSettings();
  // Two more than the 16-bit count can express, so a reader that trusted the count would miss the
  // last two records.
  const unsigned long kRecords = 65537;
  {
    FingerCreate w(db().c_str());
    ASSERT_EQ(0, w.status);
    ASSERT_EQ(1, w.AddOptions(Password));
    const std::string a = MakeFile("A.COM", "abc");
    W32FileReadOnly f(a.c_str(), -1);
    for (unsigned long i = 0; i < kRecords; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "C:\\H%lu.COM", i);
      ASSERT_EQ(1, w.AddHidden(name)) << i;
      // The same path is added on each pass with a new signature, so records with equal names must
      // all be kept.
      ASSERT_EQ(1, w.AddFile(f, i)) << i;
    }
    EXPECT_EQ(kRecords, w.hidden_count);
    EXPECT_EQ(1, w.Finish());
    EXPECT_EQ(FC_FAIL_NONE, w.failure);
  }
  ExpectNoTemporaries();
  const std::string bytes = Bytes(db());
  FingerRead r(db().c_str());
  ASSERT_EQ(0, r.status);
  // The stored counts are held at 65535 while parsed reports the records really found; the two are
  // meant to differ here.
  EXPECT_EQ(65535, U16At(bytes, r.Content().files.count_pos));
  EXPECT_EQ(65535, U16At(bytes, r.Content().hidden.count_pos));
  EXPECT_EQ(kRecords, r.Content().files.parsed);
  EXPECT_EQ(kRecords, r.Content().hidden.parsed);
  // H65536 is the last record added and lies beyond the stored count, so finding it proves that
  // the lookup does not stop there.
  EXPECT_EQ(1, r.CheckHidden("C:\\H65536.COM"));
  EXPECT_EQ(1, r.CheckHidden("C:\\H0.COM"));
  ASSERT_EQ(1, r.GotoStartOfFileData());
  // Room for the longest stored name, 259 characters, and its zero.
  char name[260];
  unsigned long visited = 0;
  while (!r.EndOfFileData()) visited += r.GetFileName(name);
  EXPECT_EQ(kRecords, visited);
}

// A database the reader would refuse to open is never made: past the size
// an open accepts the writer fails, and leaves nothing.
TEST_F(FingerCreateTest, ADatabaseTooLargeToOpenIsNotMade) {
  CreateSettings();
  SetFingerMaxFileSizeForTests(64 * 1024);
  FingerCreate w(db().c_str());
  ASSERT_EQ(0, w.status);
  char name[] = "C:\\H.COM";
  // Each record takes 27 bytes (a 9-byte name with its zero, plus 18), so fewer than 2,428 fit
  // into 64 KiB. The bound of 100000 only ends the loop if the limit is never applied.
  int added = 0;
  while (added < 100000 && w.AddHidden(name)) ++added;
  EXPECT_LT(added, 100000);
  EXPECT_EQ(FC_FAIL_TOO_MANY, w.failure);
  EXPECT_EQ(0, w.AddSector(0, 0, 0, 1, 1));  // the writer is done for
  EXPECT_EQ(0, w.Finish());
  EXPECT_FALSE(Exists(db()));
  ExpectNoTemporaries();
}

// Every write, flush, close, open and rename of a create run made to fail in
// turn: the run fails and leaves no database and no temporary file.
TEST_F(FingerCreateTest, AnyWriteFailureFailsTheWholeDatabase) {
  CreateSettings();
  const std::string a = MakeFile("A.COM", "abc");
  const FaultOp ops[] = {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_RENAME};
  // With strong digests the writer has a temporary file more to fail.
  for (int strong : {0, 1})
    for (FaultOp op : ops) {
      strong_digest = strong;
      int n = 1;
      for (;; ++n) {
        ASSERT_LT(n, 100) << "op " << op;
        std::filesystem::remove(db());
        FaultReset();
        FaultFailNth(op, n);
        int done;
        {
          FingerCreate w(db().c_str());
          char password[] = "SECRETPW";
          char hidden[] = "C:\\H.COM";
          W32FileReadOnly fa(a.c_str(), -1);
          w.AddOptions(password);
          w.AddSector(0x80, 0, 0, 1, 5);
          w.AddFile(fa, 6);
          w.AddHidden(hidden);
          done = w.Finish();
          if (!done && w.status == 0) {
            EXPECT_NE(FC_FAIL_NONE, w.failure);
          }
        }
        FaultReset();
        ExpectNoTemporaries();
        if (done) break;
        EXPECT_FALSE(Exists(db())) << "op " << op << " call " << n;
      }
      EXPECT_GT(n, 1) << "op " << op << " was never used";
      FingerRead r(db().c_str());
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(r.HasStrong(), strong == 1);
    }
}

TEST_F(FingerCreateTest, TheDestructorCompletesTheDatabase) {
  CreateSettings();
  {
    FingerCreate w(db().c_str());
    char password[] = "SECRETPW";
    w.AddOptions(password);
  }
  FingerRead r(db().c_str());
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(1, r.LoadOptions(nullptr));
}

}  // namespace
