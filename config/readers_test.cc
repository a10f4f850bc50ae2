#include "config/readers.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/command_line.h"
#include "config/dos_parameters.h"
#include "config/run_settings.h"
#include "msgfile/message_writer.h"
#include "msgfile/messages.h"
#include "support/dbcs_string.h"
#include "tests/support/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace {

const char kSelf[] = "C:\\SENTRINE\\";

// Resets the settings before and after each test, because they are globals that would otherwise
// carry over from one test to the next.
class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigForTests();
    // Set after the reset, which puts selfpath back to its initial value too.
    std::strcpy(selfpath, kSelf);
  }
  void TearDown() override { ResetConfigForTests(); }

  // A fresh parse of the arguments, then ReadParameters.
  int Read(const std::string& args) {
    // The reader parses only when `arguments` is null; without this step a second Read in the same
    // test would answer from the first command line.
    delete arguments;
    arguments = nullptr;
    SetProcessCommandLine(("prog " + args).c_str());
    return ReadParameters();
  }
  // Stops at the first null slot, as users of the list must; an empty pattern is not null and is
  // returned as an entry.
  std::vector<std::string> Extensions() const {
    std::vector<std::string> out;
    for (int i = 0; i < EXE_EXTENSION_SLOTS && EXE_extensions[i]; ++i) out.push_back(EXE_extensions[i]);
    return out;
  }

  RecordingUi ui;
};

TEST_F(Readers, NoSwitchesGiveTheDefaults) {
  SetProcessCommandLine("prog");
  EXPECT_EQ(ReadIntegrityCheckParameters(), 1);
  ASSERT_EQ(ReadParameters(), 1);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(subfunction, 1);
  EXPECT_EQ(do_memory_scan, 1);
  EXPECT_EQ(debug_flag, 0);
  EXPECT_STREQ(CRCName, "C:\\SENTRINE\\FINGERP.SNF");
  EXPECT_STREQ(RepairName, "GENREP.SNR");
  EXPECT_STREQ(directories_to_ignore, "C:\\RECYCLED;");
  EXPECT_STREQ(directories_to_scan, "");
  EXPECT_STREQ(exclude_filename, "");
  EXPECT_STREQ(Password, "");
  EXPECT_EQ(report_filename, nullptr);
  EXPECT_EQ(EXE_extensions[0], nullptr);  // a verify run takes them from the database
  // The slots carry no terminating zero, so ten characters are compared by length: three full
  // slots and the zero that ends the list at the fourth.
  EXPECT_EQ(std::string(ExecutionOrder, 10), std::string("COMEXEBAT\0", 10));
  EXPECT_EQ(r_start, 16);
  EXPECT_EQ(r_end, 16);
  EXPECT_EQ(r_entry, 16);
  // The unary plus hands over a promoted copy instead of the field itself, so the comparison does
  // not depend on how the field is declared.
  EXPECT_EQ(+flags.signature_mode, SIGN_CHECKSUM);
  EXPECT_EQ(+flags.sample_step, 5);
  EXPECT_EQ(+flags.turbo, 1);
  EXPECT_EQ(+flags.companion_check, 1);
  EXPECT_EQ(+flags.use_repair_db, 1);
  EXPECT_EQ(+flags.direct_dir_access, 1);
  EXPECT_EQ(+flags.report_to_file, 0);
  EXPECT_EQ(+flags.no_password, 0);
  // The OR is zero only if all five fields are.
  EXPECT_EQ(+flags.no_partition | flags.no_boot | flags.quiet | flags.beep | flags.big_beep, 0);
}

TEST_F(Readers, IntegritySwitches) {
  SetProcessCommandLine("prog /NM /DEBUG /EXTERROR");
  EXPECT_EQ(ReadIntegrityCheckParameters(), 1);
  EXPECT_EQ(do_memory_scan, 0);
  EXPECT_EQ(debug_flag, 1);
  EXPECT_EQ(+flags.extended_errors, 1);
}

TEST_F(Readers, HelpEndsTheProcessWithCodeZero) {
  SetProcessCommandLine("prog /CREATE /?");
  // EXPECT_EXIT runs the call in a child process, so ending the process does not end the test
  // program.
  EXPECT_EXIT(ReadIntegrityCheckParameters(), ::testing::ExitedWithCode(0), "");
}

// The expected steps fit taking the low byte of the number and limiting it to 1 to 9: 300 leaves
// 44 and gives 9, 256 leaves 0 and gives 1, 261 leaves 5, and -1 leaves 255 and gives 9. In "/N=
// 3" the blank ends the switch, so its value is empty and counts as 0.
TEST_F(Readers, SampleStepArithmetic) {
  const struct {
    const char* args;
    int step;
  } cases[] = {
      {"", 5},    {"/N=0", 1}, {"/N=12", 9},  {"/N=300", 9}, {"/N=256", 1}, {"/N=abc", 1},
      {"/N=", 1}, {"/N=7", 7}, {"/N=261", 5}, {"/N=-1", 9},  {"/N= 3", 1},  {"/N=99999999999999999999", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Every row starts from the initial flags, so the row without /N= sees the default step and no
    // row depends on the one before.
    flags = InitialFlags();
    ASSERT_EQ(Read(c.args), 1);
    EXPECT_EQ(+flags.sample_step, c.step);
  }
}

// A count of 0 means the default of 16. Numbers are taken modulo 65536, so 65536 becomes 0 and
// gives 16, while 65537 becomes 1; text without digits reads as 0.
TEST_F(Readers, RepairByteCounts) {
  const struct {
    const char* args;
    int start, end, entry;
  } cases[] = {
      {"", 16, 16, 16},
      {"/START=0 /END=0 /ENTRY=0", 16, 16, 16},
      {"/START=32 /END=1 /ENTRY=512", 32, 1, 512},
      {"/START=65536 /END=65537 /ENTRY=x", 16, 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(Read(c.args), 1);
    EXPECT_EQ(r_start, c.start);
    EXPECT_EQ(r_end, c.end);
    EXPECT_EQ(r_entry, c.entry);
  }
}

// /SIZES and /WHOLESUM win over a /DES that follows them, and /TURBO wins over a later /NT.
// Without a mode switch the result is the same as with /CRC.
TEST_F(Readers, SignatureModeAndTurbo) {
  const struct {
    const char* args;
    int mode;
    int turbo;
  } cases[] = {
      {"", 2, 1},     {"/SIZES /DES", 0, 1}, {"/WHOLESUM /DES", 1, 1}, {"/DES", 3, 1},
      {"/CRC", 2, 1}, {"/NT", 2, 0},         {"/TURBO /NT", 2, 1},     {"/TURBO", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(Read(c.args), 1);
    EXPECT_EQ(+flags.signature_mode, c.mode);
    EXPECT_EQ(+flags.turbo, c.turbo);
  }
}

TEST_F(Readers, RecordFieldsFromSwitches) {
  ASSERT_EQ(Read("/EXTERROR /PRINTOUT /Q /BIGBEEP /NOPART /NOBOOT /NETVOL /NOCOMPAN /CREATE"), 1);
  EXPECT_EQ(+flags.extended_errors, 1);
  EXPECT_EQ(+flags.print_report, 1);
  EXPECT_EQ(+flags.quiet, 1);
  EXPECT_EQ(+flags.big_beep, 1);
  // Set by /BIGBEEP alone, as no /BEEP is given here.
  EXPECT_EQ(+flags.beep, 1);
  EXPECT_EQ(+flags.no_partition, 1);
  EXPECT_EQ(+flags.no_boot, 1);
  EXPECT_EQ(+flags.network_volume, 1);
  EXPECT_EQ(+flags.companion_check, 0);
  EXPECT_EQ(subfunction, 0);
  // The flags are not reset between the two reads, so big_beep at 0 below shows that the reader
  // clears it when its switch is missing.
  ASSERT_EQ(Read("/BEEP /QUIET /AUTOMAKE"), 1);
  EXPECT_EQ(+flags.beep, 1);
  EXPECT_EQ(+flags.big_beep, 0);
  EXPECT_EQ(+flags.quiet, 1);
  EXPECT_EQ(subfunction, 0);
}

TEST_F(Readers, FingerprintDatabaseName) {
  const struct {
    const char* self;
    const char* args;
    const char* name;
  } cases[] = {
      {kSelf, "/SIGN=DB", "C:\\SENTRINE\\DB.SNF"},
      {"C:\\S.1\\", "/SIGN=DB", "C:\\S.1\\DB"},
      {kSelf, "/SIGN=D:\\DB\\X.DAT", "D:\\DB\\X.DAT"},
      {kSelf, "/SIGN=D:\\DB\\X", "D:\\DB\\X.SNF"},
      {kSelf, "/SIGN=", "C:\\SENTRINE\\.SNF"},
      {kSelf, "/SIGN=X.DB", "C:\\SENTRINE\\X.DB"},
      {kSelf, "/FF=F /FPRINT=P /FS=S", "C:\\SENTRINE\\S.SNF"},
      {kSelf, "/FF=F /SIGN=G", "C:\\SENTRINE\\G.SNF"},
      {kSelf, "/FF=F", "C:\\SENTRINE\\F.SNF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Cleared so that a name left by the row before cannot pass for this row's result.
    CRCName[0] = '\0';
    std::strcpy(selfpath, c.self);
    ASSERT_EQ(Read(c.args), 1);
    EXPECT_STREQ(CRCName, c.name);
  }
}

// An installed program keeps its databases and exclusion list in the
// database directory, not beside the program; names with a directory are
// kept as given.
TEST_F(Readers, DatabaseDirectoryReplacesTheProgramsOwn) {
  std::strcpy(database_dir, "/var/lib/sentrine/");
  const struct {
    const char* args;
    const char* fingerprint;
    const char* exclude;
    const char* repair;
  } cases[] = {
      {"/EXCLUDE", "/var/lib/sentrine/FINGERP.SNF", "/var/lib/sentrine/EXCLUDE.SNX",
       "/var/lib/sentrine/GENREP.SNR"},
      {"/SIGN=NIGHTLY /EXCLUDE /RD=NIGHTLY", "/var/lib/sentrine/NIGHTLY.SNF", "/var/lib/sentrine/EXCLUDE.SNX",
       "/var/lib/sentrine/NIGHTLY.SNR"},
      {"/SIGN=D:\\DB\\X /EXCLUDE=E.LST /RD=D:\\DB\\X", "D:\\DB\\X.SNF", "E.LST", "D:\\DB\\X.SNR"},
      {"/RD=D:REP.SNR", "/var/lib/sentrine/FINGERP.SNF", "", "D:REP.SNR"},
      {"/RD=\"/srv/rep.snr\"", "/var/lib/sentrine/FINGERP.SNF", "", "/srv/rep.snr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CRCName[0] = '\0';
    exclude_filename[0] = '\0';
    ASSERT_EQ(Read(c.args), 1);
    EXPECT_STREQ(CRCName, c.fingerprint);
    EXPECT_STREQ(exclude_filename, c.exclude);
    EXPECT_STREQ(RepairName, c.repair);
  }
  // Not installed: the program's directory, and the repair database where
  // the run is started.
  database_dir[0] = '\0';
  CRCName[0] = '\0';
  ASSERT_EQ(Read(""), 1);
  EXPECT_STREQ(CRCName, "C:\\SENTRINE\\FINGERP.SNF");
  EXPECT_STREQ(RepairName, "GENREP.SNR");
}

// In a double-byte environment the trail byte 0x5C of a character is no
// backslash, so such a name still goes into the program's directory.
TEST_F(Readers, FingerprintBackslashTestIsDoubleByteAware) {
  // In code page 932 the byte 0x95 starts a two-byte character, so the 0x5C after it belongs to
  // that character.
  SetDbcsCodePage(932);
  ASSERT_EQ(Read("/SIGN=\x95\x5C"), 1);
  EXPECT_STREQ(CRCName, "C:\\SENTRINE\\\x95\x5C.SNF");
  CRCName[0] = '\0';
  // Here a real backslash stands before the character, so the name counts as having a directory
  // and only gains its extension.
  ASSERT_EQ(Read("/SIGN=E:\\\x95\x5C"), 1);
  EXPECT_STREQ(CRCName, "E:\\\x95\x5C.SNF");
  // With no double-byte code page the same 0x5C is a plain backslash, and the name is no longer
  // put into the program's directory.
  SetDbcsCodePage(0);
  CRCName[0] = '\0';
  ASSERT_EQ(Read("/SIGN=\x95\x5C"), 1);
  EXPECT_STREQ(CRCName, "\x95\x5C.SNF");
}

TEST_F(Readers, ListsAndFileNames) {
  // Trailing separators are dropped from the /D= list but kept in the /IGNORE= text, which is
  // appended to the built-in entry. Bare /EXCLUDE and /REPORT choose default names.
  ASSERT_EQ(Read("/D=C:\\;D:\\;; /IGNORE=C:\\TMP; /EXCLUDE /RD=REP /REPORT"), 1);
  EXPECT_STREQ(directories_to_scan, "C:\\;D:\\");
  EXPECT_STREQ(directories_to_ignore, "C:\\RECYCLED;C:\\TMP;");
  EXPECT_STREQ(exclude_filename, "C:\\SENTRINE\\EXCLUDE.SNX");
  EXPECT_STREQ(RepairName, "REP.SNR");
  ASSERT_NE(report_filename, nullptr);
  EXPECT_STREQ(report_filename, "sentrine.rep");
  EXPECT_EQ(+flags.report_to_file, 1);

  // The form with a value wins although the bare switch comes later, an empty /D= empties the
  // list, and a repair name that has a dot gets no .SNR.
  ASSERT_EQ(Read("/D= /EXCLUDE=E.LST /EXCLUDE /RD=A.B /REPORT=\"C:\\MY LOGS\\R.TXT\" /REPORT"), 1);
  EXPECT_STREQ(directories_to_scan, "");
  EXPECT_STREQ(directories_to_ignore, "C:\\RECYCLED;");
  EXPECT_STREQ(exclude_filename, "E.LST");
  EXPECT_STREQ(RepairName, "A.B");
  EXPECT_STREQ(report_filename, "C:\\MY LOGS\\R.TXT");

  ASSERT_EQ(Read(""), 1);
  EXPECT_STREQ(exclude_filename, "E.LST");  // left as it was
  EXPECT_EQ(report_filename, nullptr);
  EXPECT_EQ(+flags.report_to_file, 0);
}

// Patterns are upper-cased and an empty one between two separators is kept, but a single separator
// at the end adds none. An empty /EXE= is a list of one empty pattern, not a request for the
// defaults.
TEST_F(Readers, ExtensionListInACreateRun) {
  ASSERT_EQ(Read("/CREATE /EXE=com;;Exe"), 1);
  EXPECT_EQ(Extensions(), (std::vector<std::string>{"COM", "", "EXE"}));
  ASSERT_EQ(Read("/CREATE /EXE=BIN;"), 1);
  EXPECT_EQ(Extensions(), (std::vector<std::string>{"BIN"}));
  ASSERT_EQ(Read("/CREATE /EXE="), 1);
  EXPECT_EQ(Extensions(), (std::vector<std::string>{""}));
  ASSERT_EQ(Read("/CREATE"), 1);
  EXPECT_EQ(Extensions(), (std::vector<std::string>{"BIN", "COM", "EXE", "OV?", "SYS", "XTP", "APP", "DLL",
                                                    "FON", "386", "BAT", "PIF", "NLM"}));
  ASSERT_EQ(Read("/EXE=COM"), 1);  // a verify run leaves the list alone
  EXPECT_EQ(Extensions().size(), 13u);
}

// /NOPSW puts the default key into Password unless /X= supplies one; the flag is set in both
// cases. A password given with /X= is stored in upper case.
TEST_F(Readers, PasswordAndTheDefaultKey) {
  ASSERT_EQ(Read("/NOPSW"), 1);
  EXPECT_EQ(+flags.no_password, 1);
  EXPECT_STREQ(Password, BUILTIN_SIGNATURE_KEY);
  EXPECT_EQ(std::strlen(Password), 16u);

  // Wiped so that the key from the previous read cannot satisfy the next check.
  std::memset(Password, 0, sizeof Password);
  ASSERT_EQ(Read("/NOPSW /X=secret99"), 1);
  EXPECT_EQ(+flags.no_password, 1);
  EXPECT_STREQ(Password, "SECRET99");

  std::memset(Password, 0, sizeof Password);
  ASSERT_EQ(Read("/X=abc"), 1);
  EXPECT_EQ(+flags.no_password, 0);
  EXPECT_STREQ(Password, "ABC");
}

// The profile's options line works like switches on the command line. The key loses the blank
// after the equals sign, keeps its inner ones and is upper-cased.
TEST_F(Readers, DefaultKeyComesFromTheProfile) {
  ScratchDir dir;
  dir.Write("k.ini", "[sentrine]\nNOPSWKEY = own key 0123456\noptions=NOPSW\n");
  ASSERT_EQ(Read("/INI=\"" + dir.Native("k.ini") + "\""), 1);
  EXPECT_EQ(+flags.no_password, 1);
  EXPECT_STREQ(default_signature_key, "OWN KEY 0123456");
  EXPECT_STREQ(Password, "OWN KEY 0123456");
  EXPECT_TRUE(ui.boxes.empty());
}

// REQUIREAUTH of the profile is 1 or 0; any other value is refused by name
// (in the question about unusable switches) and leaves the setting off.
TEST_F(Readers, RequireAuthComesFromTheProfile) {
  ScratchDir dir;
  struct Case {
    const char* line;
    int setting;
    bool refused;
  } cases[] = {
      {"REQUIREAUTH=1", 1, false},
      {"requireauth = 0", 0, false},
      {"REQUIREAUTH=yes", 0, true},
      {"REQUIREAUTH=10", 0, true},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetConfigForTests();
    ui.boxes.clear();
    ui.answers = {UI_IDOK};
    dir.Write("r.ini", std::string("[sentrine]\n") + c.line + "\n");
    ASSERT_EQ(Read("/INI=\"" + dir.Native("r.ini") + "\""), 1);
    EXPECT_EQ(c.setting, require_authenticated);
    ASSERT_EQ(c.refused ? 1u : 0u, ui.boxes.size());
    if (c.refused) {
      EXPECT_EQ("REQUIREAUTH", ui.boxes[0].text);
    }
  }
}

TEST_F(Readers, UnrecognisedSwitchesAskWhetherToGoOn) {
  // The answers are used up in order: the first question is confirmed and the second cancelled,
  // which turns the result into 0.
  ui.answers = {UI_IDOK, UI_IDCANCEL};
  EXPECT_EQ(Read("/FOO /CREATE /N5"), 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // Known switches are left out of the text, and /N5 is shown without its digit.
  EXPECT_EQ(ui.boxes[0].text, "/FOO /N");
  // No message file is loaded in this fixture, so the caption shows the message number in place of
  // its text.
  EXPECT_EQ(ui.boxes[0].caption, "#66");
  EXPECT_EQ(ui.boxes[0].style, UI_MB_OKCANCEL);
  EXPECT_EQ(Read("/BAR"), 0);
  EXPECT_EQ(ui.boxes.size(), 2u);
}

TEST_F(Readers, VersionBox) {
  ASSERT_EQ(Read("/!ivn"), 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, " Internal Version 1.43");
  EXPECT_EQ(ui.boxes[0].caption, "WSENTR32");
  EXPECT_EQ(ui.boxes[0].style, UI_MB_OK);
}

// Only the question fails without a front end: a command line that raises none still answers 1.
TEST_F(Readers, WithoutAFrontEndTheQuestionCountsAsCancelled) {
  RecordingUi* none = nullptr;
  SetActiveUi(none);
  EXPECT_EQ(Read("/FOO"), 0);
  EXPECT_EQ(Read("/CREATE"), 1);
  SetActiveUi(&ui);
}

// Values that do not fit their settings are refused, named (never with their
// value) in the question, and change nothing.
TEST_F(Readers, ValuesTooLongForTheirSettingsAreRefused) {
  // 128 characters need 129 bytes with the terminating zero, one more than Password has; the 127
  // tried next just fit.
  const std::string secret(128, 'k');
  ASSERT_EQ(Read("/X=" + secret), 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "/X=");
  EXPECT_STREQ(Password, "");

  ASSERT_EQ(Read("/X=" + std::string(127, 'k')), 1);
  EXPECT_EQ(std::strlen(Password), 127u);
  EXPECT_EQ(ui.boxes.size(), 1u);

  const std::string dirs = "C:\\" + std::string(253, 'D');  // 256 characters
  // A value set beforehand tells a list left unchanged from one that was emptied.
  std::strcpy(directories_to_scan, "C:\\");
  // Each value is just too long: /D= has 256 characters for a 256-byte buffer, /IGNORE= adds 244
  // to the 12 of the built-in entry, and /SIGN= fills 260 bytes before its zero.
  ASSERT_EQ(Read("/D=\"" + dirs + "\" /IGNORE=" + std::string(244, 'I') + " /SIGN=" + std::string(260, 'S')),
            1);
  ASSERT_EQ(ui.boxes.size(), 2u);
  // The names come in an order of the reader's own, not in that of the command line.
  EXPECT_EQ(ui.boxes[1].text, "/SIGN= /D= /IGNORE=");
  EXPECT_STREQ(directories_to_scan, "C:\\");
  EXPECT_STREQ(directories_to_ignore, "C:\\RECYCLED;");
  EXPECT_STREQ(CRCName, "C:\\SENTRINE\\FINGERP.SNF");

  // One character less each time: 255 for the start points, and 12 + 243 = 255 for the ignored
  // directories.
  ASSERT_EQ(Read("/D=\"" + dirs.substr(0, 255) + "\" /IGNORE=" + std::string(243, 'I')), 1);
  EXPECT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(std::strlen(directories_to_scan), 255u);
  EXPECT_EQ(std::strlen(directories_to_ignore), 255u);
}

// The list has 20 slots and the last must stay null as its end mark, so of E0 to E19 the pattern
// E19 is refused while the others are kept.
TEST_F(Readers, AtMostNineteenExtensions) {
  std::string list;
  for (int i = 0; i < 20; ++i) list += "E" + std::to_string(i) + ";";
  ASSERT_EQ(Read("/CREATE /EXE=" + list), 1);
  ASSERT_EQ(Extensions().size(), 19u);
  EXPECT_EQ(Extensions().back(), "E18");
  EXPECT_EQ(EXE_extensions[19], nullptr);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "/EXE=");

  // Removes the four characters "E19;", leaving the largest list that fits.
  list.resize(list.size() - 4);  // 19 patterns
  ASSERT_EQ(Read("/CREATE /EXE=" + list), 1);
  EXPECT_EQ(Extensions().size(), 19u);
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(Readers, JoinedSwitchTextIsLimitedTo219Characters) {
  std::string args;
  // Nine switches of 31 characters joined by blanks make 9 * 31 + 8 = 287 characters, so the text
  // is cut to 216 and three dots.
  for (int i = 0; i < 9; ++i) args += "/" + std::string(30, char('A' + i)) + " ";
  ASSERT_EQ(Read(args), 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  const std::string& text = ui.boxes[0].text;
  EXPECT_EQ(text.size(), 219u);
  EXPECT_EQ(text.substr(0, 32), "/" + std::string(30, 'A') + " ");
  EXPECT_EQ(text.substr(216), "...");
}

// Imitates a verify run without a database, by writing the stored values straight into the globals
// between the two readers.
class NonMaskable : public Readers {
 protected:
  // A verify run: the switches are read, then the stored settings loaded.
  void Verify(const std::string& args, const FLAGS_RECORD& stored, const char* stored_dirs) {
    ASSERT_EQ(Read(args), 1);
    // Must come after Read, which would overwrite these values, and before the second reader,
    // whose effect on them is under test.
    flags = stored;
    std::strcpy(directories_to_scan, stored_dirs);
    std::strcpy(directories_to_ignore, "C:\\STORED;");
    ASSERT_EQ(ReadNonMaskableParameters(), 1);
  }
};

TEST_F(NonMaskable, OutputSwitchesApplyAgainSignatureSettingsStay) {
  // The stored values mostly contradict the command line, so each expectation shows which side
  // won.
  FLAGS_RECORD stored = InitialFlags();
  stored.no_partition = 1;
  stored.sample_step = 3;
  stored.signature_mode = SIGN_DES;
  stored.turbo = 0;
  stored.no_password = 1;
  stored.quiet = 1;
  stored.use_repair_db = 0;
  Verify("/NOBOOT /PRINTOUT /NOCOMPAN /N=7 /SIZES /TURBO", stored, "C:\\;");
  EXPECT_EQ(+flags.no_partition, 1);  // stays on without its switch
  EXPECT_EQ(+flags.no_boot, 1);
  EXPECT_EQ(+flags.print_report, 1);
  // Unlike no_partition, a stored quiet is dropped when its switch is missing, and use_repair_db
  // likewise returns to its default.
  EXPECT_EQ(+flags.quiet, 0);
  EXPECT_EQ(+flags.companion_check, 0);
  EXPECT_EQ(+flags.use_repair_db, 1);
  EXPECT_EQ(+flags.direct_dir_access, 1);
  EXPECT_EQ(+flags.sample_step, 3);
  EXPECT_EQ(+flags.signature_mode, SIGN_DES);
  EXPECT_EQ(+flags.turbo, 0);
  EXPECT_EQ(+flags.no_password, 1);
  EXPECT_STREQ(directories_to_scan, "C:\\;");
  // The ignore list is rebuilt from the built-in entry and the switches, so the stored entry is
  // gone.
  EXPECT_STREQ(directories_to_ignore, "C:\\RECYCLED;");
  EXPECT_EQ(report_filename, nullptr);
}

TEST_F(NonMaskable, ReportAndListsComeFromTheCommandLine) {
  OrvelLocalFree(report_filename);
  Verify("/REPORT=NOW.REP /IGNORE=D:\\X /D=C:\\;; /RD=R2", InitialFlags(), "C:\\;");
  EXPECT_STREQ(report_filename, "NOW.REP");
  EXPECT_EQ(+flags.report_to_file, 1);
  EXPECT_STREQ(directories_to_ignore, "C:\\RECYCLED;D:\\X");
  EXPECT_STREQ(directories_to_scan, "C:\\");
  EXPECT_STREQ(RepairName, "R2.SNR");
  EXPECT_TRUE(ui.boxes.empty());
}

// Adds a message file with the texts for the captions and the drive warning, so that the boxes
// show words, not numbers.
class DriveWarning : public NonMaskable {
 protected:
  void SetUp() override {
    NonMaskable::SetUp();
    MessageFileContents c;
    // 118 entries, because the highest message number used is 117 and numbering starts at 0.
    c.own.assign(118, "");
    c.own[45] = "Warning";
    c.own[66] = "Unknown switches";
    c.own[117] = "Drive %c: is no longer checked.";
    c.shared = {"s"};
    dir.Write("MESSAGES.DRV", BuildMessageFile(c));
    pmessages =
        new (MEMORY_FAR) Messages(dir.Native("MESSAGES.DRV").c_str(), MESSAGES_SECTION_SN, 0, nullptr, 0);
    ASSERT_EQ(pmessages->status, 0);
  }
  void TearDown() override {
    delete pmessages;
    // Other fixtures rely on no message file being loaded, so the pointer must not outlive the
    // object.
    pmessages = nullptr;
    NonMaskable::TearDown();
  }
  ScratchDir dir;
};

// Just one drive is reported even if several are missing: in the first row both C and D are, but
// only C is named. Letter case does not matter, so c:\WORK covers C and leaves D.
TEST_F(DriveWarning, NamesTheFirstStoredDriveMissingFromTheNewList) {
  const struct {
    const char* stored;
    const char* requested;
    const char* warning;  // null: none
  } cases[] = {
      {"C:\\;D:\\", "E:\\;F:\\", "Drive C: is no longer checked."},
      {"C:\\;D:\\;", "c:\\WORK", "Drive D: is no longer checked."},
      {"C:\\;;D:\\;", "D:\\;C:\\", nullptr},
      {"C:\\", "X:\\C", nullptr},  // the letter anywhere in the text counts
      {"", "E:\\", nullptr},
      {"C:\\", "", "Drive C: is no longer checked."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " -> " + c.requested);
    ui.boxes.clear();
    // An empty request still passes the /D= switch, with a blank as its end, since leaving the
    // switch out would keep the stored list.
    Verify(std::string("/D=") + (c.requested[0] ? c.requested : " "), InitialFlags(), c.stored);
    if (c.warning) {
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, c.warning);
      EXPECT_EQ(ui.boxes[0].caption, "Warning");
      EXPECT_EQ(ui.boxes[0].style, UI_MB_OK);
    } else {
      EXPECT_TRUE(ui.boxes.empty());
    }
    EXPECT_EQ(std::string(directories_to_scan), c.requested);  // the new list is used
  }
}

// A requested list that is too long is refused (the question names /D=):
// the stored list stays, so no drive is reported as left out.
TEST_F(DriveWarning, ARefusedListKeepsTheStoredOneWithoutAWarning) {
  const std::string requested = "E:\\" + std::string(253, 'D');
  Verify("/D=\"" + requested + "\"", InitialFlags(), "C:\\");
  // Both readers have run by now, yet there is one box: the refusal is not asked about twice.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "/D=");
  EXPECT_EQ(ui.boxes[0].caption, "Unknown switches");
  EXPECT_STREQ(directories_to_scan, "C:\\");
}

}  // namespace
