#include "fingerprint/finger_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/flags.h"
#include "config/run_settings.h"
#include "engine/engine.h"
#include "fingerprint/finger_testing.h"
#include "fingerprint/summary_data.h"

using namespace finger_testing;

namespace {

// A verify handle with the two lists the reader fills.
struct Lists {
  Lists() {
    read.new_files = &new_files;
    read.changed_sectors = &changed_sectors;
    handle.read = &read;
  }
  std::vector<std::string> NewFiles() {
    std::vector<std::string> out;
    char text[SUMMARY_TEXT_MAX + 1];
    new_files.GotoFirst();
    while (new_files.ReadString(text)) out.push_back(text);
    return out;
  }
  SummaryData new_files, changed_sectors;
  READ_FINGER read;
  HFINGERFILE handle;
};

int password_calls = 0;
int AskRightPassword() {
  ++password_calls;
  std::strcpy(Password, "SECRETPW");
  return 1;
}
int AskWrongPassword() {
  ++password_calls;
  std::strcpy(Password, "WRONGPW!");
  return 1;
}
int AskCancelled() {
  ++password_calls;
  return 0;
}

class FingerReadTest : public FingerTest {
 protected:
  void SetUp() override {
    FingerTest::SetUp();
    password_calls = 0;
  }
  // A database by hand with default options.
  void Write(const std::string& sectors, uint16_t nsec, const std::string& files, uint16_t nfiles,
             const std::string& hidden, uint16_t nhidden,
             const std::string& options = OptionsList(Item(FP_REPAIR_NAME, 6) + std::string("R.SNR\0", 6))) {
    Put(db(), DatabaseImage(sectors, nsec, files, nfiles, options, hidden, nhidden));
  }
  // A database made by the writer from the current settings.
  void Create(const char* password) {
    FingerCreate w(db().c_str());
    ASSERT_EQ(0, w.status);
    std::vector<char> pw(password, password + std::strlen(password) + 1);
    ASSERT_EQ(1, w.AddOptions(pw.data()));
    ASSERT_EQ(1, w.Finish());
  }
};

TEST_F(FingerReadTest, StatusTellsTheKindOfFile) {
  struct Case {
    std::string bytes;
    int status;
  } cases[] = {
      {"PARTITION:1 C:\\ 1234\n", 1},
      {"BOOT: A 1234\n", 1},
      {"C:\\ DOS\\X.COM 1234\n", 1},
      {"PARTITION:", 2},  // judged on the bytes it has
      {"Some other file altogether, longer than a mark.", 2},
      {"", 2},
      {std::string(finger_mark, 20), 2},
      {std::string(finger_mark, 32), 2},  // nothing after the mark
      {std::string(finger_mark, 32) + Item(FP_DIRECTORY, 16), 2},
      {std::string(finger_mark, 32) + Item(FP_FORMAT, 4) + U16(0) + U16(1) + Item(FP_DIRECTORY, 15) +
           std::string(16, '\0'),
       2},
      {std::string(finger_mark, 32) + Item(FP_FORMAT, 4) + U16(0) + U16(1) + Item(FP_DIRECTORY, 16) +
           std::string(15, '\0'),
       2},
      {std::string(finger_mark, 32) + Item(FP_FORMAT, 4) + U16(0) + U16(1) + Item(FP_DIRECTORY, 16) +
           std::string(16, '\0'),
       2},  // a header alone is damaged: its checks would find no section
  };
  for (const Case& c : cases) {
    Put(db(), c.bytes);
    FingerRead r(db().c_str());
    EXPECT_EQ(c.status, r.status) << c.bytes;
  }
  FingerRead missing(scratch.Native("db/NONE.SNF").c_str());
  EXPECT_EQ(3, missing.status);
}

TEST_F(FingerReadTest, CheckFileAnswersSameChangedOrNew) {
  Write("", 0,
        FileRecord("C:\\DOS\\Format.com", 10, 0x111) + FileRecord("C:\\X.EXE", 10, 0x222) +
            FileRecord("C:\\X.EXE", 10, 0x333),
        3, "", 0);
  FingerRead r(db().c_str());
  ASSERT_EQ(0, r.status);
  Lists lists;
  struct Case {
    const char* name;
    unsigned long size;
    unsigned long signature;
    unsigned short answer;
  } cases[] = {
      {"C:\\DOS\\FORMAT.COM", 10, 0x111, FINGER_SAME},  // letter case is ignored
      {"c:\\dos\\format.COM", 99, 0x111, FINGER_SAME},  // the size does not count
      {"C:\\DOS\\FORMAT.COM", 10, 0x112, FINGER_CHANGED},
      {"C:\\X.EXE", 10, 0x222, FINGER_SAME},  // the first record of a name wins
      {"C:\\X.EXE", 10, 0x333, FINGER_CHANGED},
      {"C:\\DOS\\FORMAT.CO", 10, 0x111, FINGER_NEW},
      {"C:\\NEW.COM", 10, 0x111, FINGER_NEW},
  };
  for (const Case& c : cases) {
    W32FileReadOnly f(c.name, long(c.size));
    EXPECT_EQ(c.answer, r.CheckFile(&lists.handle, f, c.signature)) << c.name;
  }
  EXPECT_EQ((std::vector<std::string>{"C:\\DOS\\FORMAT.CO", "C:\\NEW.COM"}), lists.NewFiles());
  // Without a handle or a list nothing is added, and the answer stands.
  W32FileReadOnly other("C:\\OTHER.COM", 1);
  EXPECT_EQ(FINGER_NEW, r.CheckFile(nullptr, other, 1));
  Lists no_list;
  no_list.read.new_files = nullptr;
  EXPECT_EQ(FINGER_NEW, r.CheckFile(&no_list.handle, other, 1));
}

TEST_F(FingerReadTest, CheckSectorReportsChangedAndNewSectors) {
  Write(SectorRecord(0x80, 0, 0, 1, 0xABC) + SectorRecord(0, 0, 0, 1, 0xDEF), 2, "", 0, "", 0);
  FingerRead r(db().c_str());
  ASSERT_EQ(0, r.status);
  Lists lists;
  EXPECT_EQ(FINGER_SAME, r.CheckSector(&lists.handle, 0x80, 0, 0, 1, 0xABC));
  EXPECT_EQ(FINGER_SAME, r.CheckSector(&lists.handle, 0, 0, 0, 1, 0xDEF));
  EXPECT_EQ(FINGER_CHANGED, r.CheckSector(&lists.handle, 0, 0, 0, 1, 0xDEE));
  EXPECT_EQ(FINGER_NEW, r.CheckSector(&lists.handle, 0x80, 0, 1, 1, 0xABC));
  EXPECT_EQ(FINGER_NEW, r.CheckSector(&lists.handle, 0x80, 0, 0, 2, 0xABC));
  // Two blanks before "location".
  EXPECT_EQ((std::vector<std::string>{"Sector on device 128  location 0:1:1",
                                      "Sector on device 128  location 0:0:2"}),
            lists.NewFiles());
  lists.changed_sectors.GotoFirst();
  SummarySectorStruct s;
  ASSERT_EQ(1, lists.changed_sectors.ReadSectorStruct(&s));
  EXPECT_EQ(0, s.drive);
  EXPECT_EQ(0, s.cylinder);
  EXPECT_EQ(0, s.head);
  EXPECT_EQ(1, s.sector);
  EXPECT_EQ(0, lists.changed_sectors.ReadSectorStruct(&s));
}

TEST_F(FingerReadTest, CheckHiddenIgnoresLetterCase) {
  Write("", 0, "", 0, HiddenRecord("C:\\DOS\\Format.com") + HiddenRecord("C:\\B.EXE"), 2);
  FingerRead r(db().c_str());
  EXPECT_EQ(1, r.CheckHidden("C:\\DOS\\FORMAT.COM"));
  EXPECT_EQ(1, r.CheckHidden("c:\\b.exe"));
  EXPECT_EQ(0, r.CheckHidden("C:\\B.EX"));
  EXPECT_EQ(0, r.CheckHidden(""));
}

TEST_F(FingerReadTest, EmptySectionsMakeEverythingNew) {
  Write("", 0, "", 0, "", 0);
  FingerRead r(db().c_str());
  ASSERT_EQ(0, r.status);
  W32FileReadOnly f("C:\\A.COM", 1);
  EXPECT_EQ(FINGER_NEW, r.CheckFile(nullptr, f, 0));
  EXPECT_EQ(FINGER_NEW, r.CheckSector(nullptr, 0x80, 0, 0, 1, 0));
  EXPECT_EQ(0, r.CheckHidden("C:\\A.COM"));
  EXPECT_EQ(1, r.GotoStartOfFileData());
  EXPECT_TRUE(r.EndOfFileData());
}

// One damaged byte in a header must not switch a check off: a section whose
// tag, offset, count or length does not hold makes the database damaged, so
// no run can pass for clean with that check missing.
TEST_F(FingerReadTest, ADamagedSectionHeaderMakesTheDatabaseDamaged) {
  const std::string whole = DatabaseImage(SectorRecord(0x80, 0, 0, 1, 9), 1, FileRecord("C:\\A.COM", 1, 1), 1,
                                          OptionsList(Item(FP_REPAIR_NAME, 6) + std::string("R.SNR\0", 6)),
                                          HiddenRecord("C:\\A.COM"), 1);
  Put(db(), whole);
  ASSERT_EQ(0, FingerRead(db().c_str()).status);
  const uint32_t files_at = U32At(whole, 52), options_at = U32At(whole, 56), hidden_at = U32At(whole, 60);
  struct Lie {
    size_t at;
    std::string bytes;
    const char* what;
  } lies[] = {
      {64, U32(FP_SECTORS ^ 1), "sectors tag, one bit"},
      {files_at, U32(FP_FILES ^ 0x10), "files tag, one bit"},
      {hidden_at, U32(FP_HIDDEN ^ 1), "hidden tag"},
      {options_at, U32(FP_OPTIONS_BEGIN ^ 2), "options tag"},
      {52, U32(0xFFFF), "files offset 0xFFFF"},
      {52, U32(files_at + 6), "files offset past its item"},
      {48, U32(0), "sectors offset at the mark"},
      {56, U32(options_at - 6), "options offset at FP_OPTIONS"},
      {60, U32(hidden_at + 1), "hidden offset"},
      {68, U16(2), "sector count"},
      {files_at + 4, U16(0), "file count"},
      {hidden_at + 4, U16(7), "hidden count"},
      {options_at + 4, U16(U16At(whole, options_at + 4) + 1), "options length"},
      {70 + 4, U16(31), "sector record length"},
      {files_at + 6 + 4, U16(U16At(whole, files_at + 10) - 1), "file record length"},
      {whole.size() - 6, U32(FP_HIDDEN_END), "end item"},
      {36, U16(5), "format item length"},
      {46, U16(17), "directory length"},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    std::string image = whole;
    image.replace(lie.at, lie.bytes.size(), lie.bytes);
    Put(db(), image);
    FingerRead r(db().c_str());
    EXPECT_EQ(2, r.status);
  }
  // Bytes after FP_END other than one authentication block are damage too.
  for (const std::string& tail : {std::string(1, '\0'), Item(FP_END, 0), Item(FP_AUTH, 54)}) {
    Put(db(), whole + tail);
    EXPECT_EQ(2, FingerRead(db().c_str()).status) << tail.size();
  }
}

TEST_F(FingerReadTest, AMissingSectionStartGivesNoCheck) {
  // Every offset of the directory points at the mark: damaged, and nothing
  // answers from it.
  std::string image =
      DatabaseImage("", 0, FileRecord("C:\\A.COM", 1, 1), 1, OptionsList(""), HiddenRecord("C:\\A.COM"), 1);
  for (int i = 0; i < 4; ++i) image.replace(48 + 4 * i, 4, U32(0));
  Put(db(), image);
  FingerRead r(db().c_str());
  ASSERT_EQ(2, r.status);
  W32FileReadOnly f("C:\\A.COM", 1);
  EXPECT_EQ(FINGER_NO_CHECK, r.CheckFile(nullptr, f, 1));
  EXPECT_EQ(FINGER_NO_CHECK, r.CheckSector(nullptr, 0x80, 0, 0, 1, 1));
  EXPECT_EQ(0, r.CheckHidden("C:\\A.COM"));
  EXPECT_EQ(0, r.GotoStartOfFileData());
  EXPECT_EQ(0, r.LoadOptions(nullptr));
  EXPECT_EQ(0, r.LoadOptions(AskRightPassword));
  EXPECT_EQ(0, password_calls);
}

TEST_F(FingerReadTest, FileNamesComeBackInStoredOrder) {
  const std::string long_name = "C:\\" + std::string(300, 'L');
  // The second record's name is longer than a path can be.
  std::string files =
      FileRecord("C:\\A.COM", 1, 1) + FileRecord(long_name, 1, 2) + FileRecord("C:\\B.EXE", 1, 3);
  Write("", 0, files, 3, "", 0);
  FingerRead r(db().c_str());
  ASSERT_EQ(1, r.GotoStartOfFileData());
  char name[260];
  std::vector<std::string> names;
  int results = 0;
  while (!r.EndOfFileData()) {
    if (r.GetFileName(name)) names.push_back(name);
    ++results;
  }
  EXPECT_EQ(3, results);
  EXPECT_EQ((std::vector<std::string>{"C:\\A.COM", "C:\\B.EXE"}), names);
  // A second pass starts again.
  ASSERT_EQ(1, r.GotoStartOfFileData());
  EXPECT_EQ(1, r.GetFileName(name));
  EXPECT_STREQ("C:\\A.COM", name);
  // A lying count makes the database damaged.
  Write("", 0, FileRecord("C:\\A.COM", 1, 1), 5, "", 0);
  EXPECT_EQ(2, FingerRead(db().c_str()).status);
}

// The records CheckFile answered with are the files a walk met: the name
// iteration tells them apart, in any letter case, until they are forgotten
// or the contents change.
TEST_F(FingerReadTest, TheNameIterationTellsWhichRecordsAWalkMet) {
  Write("", 0,
        FileRecord("C:\\A.COM", 1, 1) + FileRecord("C:\\B.EXE", 1, 2) + FileRecord("C:\\B.EXE", 1, 3) +
            FileRecord("C:\\C.DLL", 1, 4),
        4, "", 0);
  FingerRead r(db().c_str());
  ASSERT_EQ(0, r.status);
  auto met = [&r] {
    std::string out;
    char name[260];
    r.GotoStartOfFileData();
    while (!r.EndOfFileData()) {
      r.GetFileName(name);
      out += r.LastFileMet() ? '1' : '0';
    }
    return out;
  };
  EXPECT_EQ("0000", met()) << "nothing met yet";
  for (const char* name : {"c:\\c.dll", "C:\\B.EXE", "C:\\NEW.COM"}) {
    W32FileReadOnly f(name, 1);
    r.CheckFile(nullptr, f, 9);
  }
  EXPECT_EQ("0101", met()) << "the first record of a name answers; a new file marks nothing";
  r.ForgetMetFiles();
  EXPECT_EQ("0000", met());
  W32FileReadOnly a("C:\\A.COM", 1);
  r.CheckFile(nullptr, a, 1);
  ASSERT_EQ(1, r.UpdateDeleted("C:\\C.DLL"));
  EXPECT_EQ("000", met()) << "changed contents: the marks are gone";
  char name[260];
  EXPECT_EQ(0, r.LastFileMet());
  r.GotoStartOfFileData();
  r.GetFileName(name);
  r.CheckFile(nullptr, a, 1);
  EXPECT_EQ(1, r.LastFileMet());
}

TEST_F(FingerReadTest, LoadOptionsWithoutCallbackSetsOnlyTheRepairName) {
  CreateSettings();
  std::strcpy(RepairName, "D:\\REPAIR\\MINE.SNR");
  Create("SECRETPW");
  ResetConfigForTests();
  FingerRead r(db().c_str());
  ASSERT_EQ(0, r.status);
  EXPECT_EQ(1, r.LoadOptions(nullptr));
  EXPECT_STREQ("D:\\REPAIR\\MINE.SNR", RepairName);
  EXPECT_STREQ("", directories_to_scan);
  EXPECT_EQ(nullptr, EXE_extensions[0]);

  Write("", 0, "", 0, "", 0, OptionsList(Item(FP_REPAIR_NAME, 0)));
  FingerRead empty(db().c_str());
  EXPECT_EQ(1, empty.LoadOptions(nullptr));
  EXPECT_STREQ("GENREP.SNR", RepairName);

  // An installed program finds a name stored without a directory in its
  // state directory, wherever the run starts.
  std::strcpy(database_dir, "/var/lib/sentrine/");
  FingerRead installed(db().c_str());
  EXPECT_EQ(1, installed.LoadOptions(nullptr));
  EXPECT_STREQ("/var/lib/sentrine/GENREP.SNR", RepairName);
  database_dir[0] = '\0';
}

TEST_F(FingerReadTest, LoadOptionsRestoresTheCreateRunSettings) {
  CreateSettings();
  flags.signature_mode = 3;
  flags.sample_step = 7;
  flags.turbo = 0;
  flags.report_to_file = 1;
  report_filename = HeapText("C:\\REPORT.TXT");
  OrvelLocalFree(EXE_extensions[0]);
  EXE_extensions[0] = HeapText("com");  // stored as given, restored upper case
  Create("SECRETPW");
  const FLAGS_RECORD created = flags;

  ResetConfigForTests();
  for (int i = 0; i < 3; ++i) EXE_extensions[i] = HeapText("OLD");
  FingerRead r(db().c_str());
  EXPECT_EQ(1, r.LoadOptions(AskRightPassword));
  EXPECT_EQ(1, password_calls);
  EXPECT_EQ(0, std::memcmp(&created, &flags, sizeof flags));
  EXPECT_STREQ("C:\\;D:\\", directories_to_scan);
  EXPECT_STREQ("C:\\RECYCLED;", directories_to_ignore);
  ASSERT_NE(nullptr, report_filename);
  EXPECT_STREQ("C:\\REPORT.TXT", report_filename);
  ASSERT_NE(nullptr, EXE_extensions[1]);
  EXPECT_STREQ("COM", EXE_extensions[0]);
  EXPECT_STREQ("EXE", EXE_extensions[1]);
  EXPECT_EQ(nullptr, EXE_extensions[2]);  // exactly the stored list
  EXPECT_STREQ("", RepairName);           // only the first form sets it

  // A wrong password and a cancelled prompt fail after the options are in.
  ResetConfigForTests();
  EXPECT_EQ(0, r.LoadOptions(AskWrongPassword));
  EXPECT_EQ(3, int(flags.signature_mode));
  EXPECT_EQ(0, r.LoadOptions(AskCancelled));
}

TEST_F(FingerReadTest, NoReportNameStoredMeansNoReport) {
  CreateSettings();
  Create("SECRETPW");
  flags.report_to_file = 1;
  report_filename = HeapText("old.rep");
  FingerRead r(db().c_str());
  EXPECT_EQ(1, r.LoadOptions(AskRightPassword));
  EXPECT_EQ(nullptr, report_filename);
  EXPECT_EQ(0, int(flags.report_to_file));
}

TEST_F(FingerReadTest, AStoredNoPasswordNeverAsks) {
  CreateSettings();
  flags.no_password = 1;
  std::strcpy(default_signature_key, "KEYFROMSETTINGS!");
  Create(default_signature_key);
  ResetConfigForTests();
  std::strcpy(default_signature_key, "KEYFROMSETTINGS!");
  std::strcpy(Password, "WHATEVER");
  FingerRead r(db().c_str());
  EXPECT_EQ(1, r.LoadOptions(AskWrongPassword));
  EXPECT_EQ(0, password_calls);
  EXPECT_STREQ("KEYFROMSETTINGS!", Password);
}

// Damaged option lists fail both forms and change no setting.
TEST_F(FingerReadTest, DamagedOptionsRestoreNothing) {
  unsigned char settings[FLAGS_SIZE];
  FLAGS_RECORD stored = InitialFlags();
  stored.signature_mode = 1;
  StoreFlags(stored, settings);
  const std::string good_settings =
      Item(FP_SETTINGS, 74) + std::string(reinterpret_cast<char*>(settings), 74);
  std::string many;
  for (int i = 0; i < 20; ++i) many += Item(FP_EXTENSION, 4) + std::string("COM\0", 4);
  const std::string cases[] = {
      // Does not begin with FP_OPTIONS_BEGIN.
      Item(FP_PASSWORD_CHECK, 2) + U16(0) + Item(FP_OPTIONS_END, 0),
      // No end item before the end of the file.
      Item(FP_OPTIONS_BEGIN, 0) + good_settings,
      // More extensions than the settings hold.
      OptionsList(good_settings + Item(FP_EXTENSIONS, 200) + many + Item(FP_EXTENSIONS_END, 0)),
      // Texts longer than their buffers.
      OptionsList(good_settings + Item(FP_SCAN_DIRS, 256) + std::string(256, 'C')),
      OptionsList(good_settings + Item(FP_REPORT_NAME, 300) + std::string(300, 'R')),
      OptionsList(good_settings + Item(FP_REPAIR_NAME, 261) + std::string(261, 'R')),
      // Fixed-size items of another size.
      OptionsList(Item(FP_SETTINGS, 73) + std::string(73, '\0')),
      OptionsList(good_settings + Item(FP_PASSWORD_CHECK, 4) + U32(0)),
      // A length past the end of the file.
      OptionsList(good_settings + Item(99, 0xFFFF)),
  };
  for (const std::string& options : cases) {
    SCOPED_TRACE(options.size());
    // Laid out whole, so that a list that holds together as items opens and
    // is refused only by what its items hold; a list that does not hold
    // together makes the database damaged.
    Put(db(), DatabaseImage("", 0, "", 0, options, "", 0));
    ResetConfigForTests();
    std::strcpy(RepairName, "KEEP");
    FingerRead r(db().c_str());
    EXPECT_TRUE(r.status == 0 || r.status == 2);
    EXPECT_EQ(0, r.LoadOptions(nullptr));
    EXPECT_EQ(0, r.LoadOptions(AskRightPassword));
    EXPECT_EQ(0, password_calls);
    EXPECT_EQ(0, int(flags.signature_mode));
    EXPECT_STREQ("KEEP", RepairName);
    EXPECT_STREQ("", directories_to_scan);
  }
}

TEST_F(FingerReadTest, TheExtensionListEndsAtTheFirstOtherItem) {
  const std::string options =
      OptionsList(Item(FP_EXTENSIONS, 0) + Item(FP_EXTENSION, 4) + std::string("bat\0", 4) +
                  Item(FP_SCAN_DIRS, 3) + "X:\\" + Item(FP_IGNORE_DIRS, 3) + "Y:\\");
  Write("", 0, "", 0, "", 0, options);
  FingerRead r(db().c_str());
  flags.no_password = 0;
  EXPECT_EQ(0, r.LoadOptions(AskRightPassword));  // no check value stored: never right
  EXPECT_STREQ("BAT", EXE_extensions[0]);
  EXPECT_EQ(nullptr, EXE_extensions[1]);
  EXPECT_STREQ("", directories_to_scan);  // the item that ended the list is passed over
  EXPECT_STREQ("Y:\\", directories_to_ignore);
}

// A database cut at every length, and one with each kind of lie in it,
// opens cleanly or not at all, and every operation answers without reading
// outside the file (the sanitizer build proves the second half).
TEST_F(FingerReadTest, DamagedDatabasesGiveCleanAnswers) {
  CreateSettings();
  const std::string whole = DatabaseImage(
      SectorRecord(0x80, 0, 0, 1, 9), 1, FileRecord("C:\\A.COM", 3, 7) + FileRecord("C:\\B.COM", 3, 8), 2,
      OptionsList(Item(FP_REPAIR_NAME, 6) + std::string("R.SNR\0", 6)), HiddenRecord("C:\\H.COM"), 1);
  std::vector<std::string> images;
  for (size_t n = 0; n < whole.size(); ++n) images.push_back(whole.substr(0, n));
  std::string lie = whole;
  lie.replace(82 + 10, 2, U16(0xFFFF));  // the first name's length runs off the file
  images.push_back(lie);
  lie = whole;
  lie.replace(82 + 10, 2, U16(300));  // a name longer than any path
  images.push_back(lie);
  lie = whole;
  lie.replace(52, 4, U32(0xFFFFFFF0));  // files offset past the end
  images.push_back(lie);
  lie = whole;
  lie.replace(whole.find(Item(FP_FILE_END, 0)), 6, Item(FP_FILE_SIZE, 0));  // no end item
  images.push_back(lie);
  for (const std::string& image : images) {
    Put(db(), image);
    FingerRead r(db().c_str());
    if (image.size() < 64) {
      EXPECT_NE(0, r.status) << image.size();
    }
    W32FileReadOnly a("C:\\A.COM", 3), b("C:\\B.COM", 3);
    const unsigned short ca = r.CheckFile(nullptr, a, 7);
    const unsigned short cb = r.CheckFile(nullptr, b, 8);
    EXPECT_TRUE(ca == 0 || ca == 1 || ca == 2 || ca == 64);
    EXPECT_TRUE(cb == 0 || cb == 1 || cb == 2 || cb == 64);
    if (image == whole) {
      EXPECT_EQ(1, ca);
    }
    r.CheckSector(nullptr, 0x80, 0, 0, 1, 9);
    r.CheckHidden("C:\\H.COM");
    r.LoadOptions(nullptr);
    char name[260];
    if (r.GotoStartOfFileData())
      while (!r.EndOfFileData()) {
        if (r.GetFileName(name)) {
          EXPECT_LT(std::strlen(name), 260u);
        }
      }
  }
}

}  // namespace
