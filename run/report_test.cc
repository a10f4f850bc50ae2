/*
 * Builds verify results by hand and compares the report file and the printout with the expected
 * bytes and lines. The fixture supplies a small message file, a fixed clock and a summary list for
 * each group; a test fills the lists, then MakeReportFile and PrintReport read them through the
 * same handle. Several inputs are globals (pmessages, report_clock, exit_pressed, files_changing,
 * the double-byte code page), so a changed value has to be put back before the next test. Other
 * tests cover failing writes, a missing printer, the escaping of control bytes in names and the
 * title texts.
 */
#include "run/report.h"
#include "run/run_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/steady_read.h"
#include "msgfile/message_writer.h"
#include "msgfile/messages.h"
#include "platform/fault_injection.h"
#include "run/report_line.h"
#include "support/dbcs_string.h"
#include "tests/support/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace {

// Takes the place of std::time and keeps its contract: the value is returned and, when out is not
// null, stored there too.
std::time_t FixedClock(std::time_t* out) {
  const std::time_t t = 946684800;  // 1 January 2000, 00:00 UTC
  if (out) *out = t;
  return t;
}

// One second before the year ends in UTC, so a date taken in a local time east of it would already
// read 1/1/2022.
std::time_t LateInTheYear(std::time_t* out) {
  const std::time_t t = 1640995199;  // 31 December 2021, 23:59:59 UTC
  if (out) *out = t;
  return t;
}

// The rows below fill these lists by position: sectors come last here, although the reports show
// them third. Passed-over entries have no member, so tests add them to their list directly.
struct Findings {
  std::vector<std::string> repairable, non_repair, deleted, hidden, new_files;
  std::vector<SummarySectorStruct> sectors;
};

// A message file with short texts, the six lists, and a verify handle over
// them whose walk has ended.
class ReportTest : public ::testing::Test {
 protected:
  // Also called by hand between table rows, after a TearDown, to give each row empty lists.
  void SetUp() override {
    MessageFileContents c;
    c.own.assign(200, "");
    // The file writes this text when every group is empty; the printout writes text 53 whenever
    // the repairable group is. Different words keep the two cases apart.
    c.own[22] = "NOTHING FOUND";
    c.own[51] = "REPORT";
    c.own[53] = "NONE";
    c.own[54] = "DELETED";
    c.own[55] = "HIDDEN";
    c.own[56] = "NEW";
    c.own[57] = "DATE";
    c.own[67] = "REPAIRABLE";
    c.own[68] = "NOT REPAIRABLE";
    c.own[69] = "SECTORS";
    // The insertions follow the order in which FormatSectorLine passes its values: drive,
    // cylinder, head, sector.
    c.own[70] = "D%d C%d H%d S%d";
    c.own[144] = "PASSED OVER";
    c.own[192] = "%d CHANGING";
    c.own[148] = "STOPPED";
    c.shared = {""};
    dir.Write("MESSAGES.DRV", BuildMessageFile(c));
    messages =
        new (MEMORY_FAR) Messages(dir.Native("MESSAGES.DRV").c_str(), MESSAGES_SECTION_SN, 50, nullptr, 0);
    ASSERT_EQ(messages->status, 0);
    saved_messages = pmessages;
    pmessages = messages;
    saved_clock = report_clock;
    report_clock = FixedClock;
    read.repairable = new (MEMORY_FAR) SummaryData();
    read.non_repair = new (MEMORY_FAR) SummaryData();
    read.changed_sectors = new (MEMORY_FAR) SummaryData();
    read.deleted = new (MEMORY_FAR) SummaryData();
    read.hidden = new (MEMORY_FAR) SummaryData();
    read.new_files = new (MEMORY_FAR) SummaryData();
    read.passed_over = new (MEMORY_FAR) SummaryData();
    h.read = &read;
    h.stopped = 1;
  }
  void TearDown() override {
    // A fault still armed would otherwise strike the next SetUp, which writes and reads a message
    // file.
    FaultReset();
    delete read.repairable;
    delete read.non_repair;
    delete read.changed_sectors;
    delete read.deleted;
    delete read.hidden;
    delete read.new_files;
    delete read.passed_over;
    // The global is pointed back before the object is deleted, so it does not refer to freed
    // memory.
    pmessages = saved_messages;
    delete messages;
    report_clock = saved_clock;
  }
  void Fill(const Findings& f) {
    for (const std::string& p : f.repairable) read.repairable->AddString(p.c_str());
    for (const std::string& p : f.non_repair) read.non_repair->AddString(p.c_str());
    for (const SummarySectorStruct& s : f.sectors) read.changed_sectors->AddSectorStruct(&s);
    for (const std::string& p : f.deleted) read.deleted->AddString(p.c_str());
    for (const std::string& p : f.hidden) read.hidden->AddString(p.c_str());
    for (const std::string& p : f.new_files) read.new_files->AddString(p.c_str());
  }
  std::string Report() {
    // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(MakeReportFile(&h, dir.Native("sentrine.rep").c_str()), 1);
    return dir.Read("sentrine.rep");
  }

  ScratchDir dir;
  Messages* messages = nullptr;
  Messages* saved_messages = nullptr;
  std::time_t (*saved_clock)(std::time_t*) = nullptr;
  READ_FINGER read;
  HFINGERFILE h;
};

struct ReportCase {
  const char* name;
  Findings findings;
  std::string file;
  std::vector<std::string> printed;
};

// Each row gives both outputs for the same findings, and they differ by design. The file sets a
// blank line before every heading and leaves out empty groups. The printout has no blank line
// before the first two groups and says NONE when nothing is repairable, even if other groups
// follow. Drive 0x80 appears in decimal, as D128.
const ReportCase kCases[] = {
    {"nothing found",
     {},
     "REPORT - DATE 1/1/2000\r\n\r\n\r\nNOTHING FOUND\r\n",
     {"REPORT - DATE 1/1/2000", " ", "NONE"}},
    {"only changed sectors",
     {{}, {}, {}, {}, {}, {{0x80, 0, 0, 1}, {0, 79, 1, 18}}},
     "REPORT - DATE 1/1/2000\r\n\r\n\r\nSECTORS\r\nD128 C0 H0 S1\r\nD0 C79 H1 S18\r\n",
     {"REPORT - DATE 1/1/2000", " ", "NONE", "", "SECTORS", "D128 C0 H0 S1", "D0 C79 H1 S18"}},
    {"two repairable files and a new one",
     {{"C:\\DOS\\A.COM", "C:\\B.EXE"}, {}, {}, {}, {"D:\\NEW.EXE"}, {}},
     "REPORT - DATE "
     "1/1/2000\r\n\r\n\r\nREPAIRABLE\r\nC:\\DOS\\A.COM\r\nC:\\B.EXE\r\n\r\nNEW\r\nD:\\NEW.EXE\r\n",
     {"REPORT - DATE 1/1/2000", " ", "REPAIRABLE", "C:\\DOS\\A.COM", "C:\\B.EXE", "", "NEW", "D:\\NEW.EXE"}},
    {"only files beyond repair",
     {{}, {"C:\\X.EXE"}, {}, {}, {}, {}},
     "REPORT - DATE 1/1/2000\r\n\r\n\r\nNOT REPAIRABLE\r\nC:\\X.EXE\r\n",
     {"REPORT - DATE 1/1/2000", " ", "NONE", "NOT REPAIRABLE", "C:\\X.EXE"}},
    {"all six groups",
     {{"C:\\R1.COM", "C:\\R2.COM"},
      {"C:\\N.EXE"},
      {"C:\\D.SYS"},
      {"C:\\H.EXE"},
      {"C:\\W.COM"},
      {{0x80, 0, 1, 1}}},
     "REPORT - DATE 1/1/2000\r\n\r\n"
     "\r\nREPAIRABLE\r\nC:\\R1.COM\r\nC:\\R2.COM\r\n"
     "\r\nNOT REPAIRABLE\r\nC:\\N.EXE\r\n"
     "\r\nSECTORS\r\nD128 C0 H1 S1\r\n"
     "\r\nDELETED\r\nC:\\D.SYS\r\n"
     "\r\nHIDDEN\r\nC:\\H.EXE\r\n"
     "\r\nNEW\r\nC:\\W.COM\r\n",
     {"REPORT - DATE 1/1/2000", " ", "REPAIRABLE", "C:\\R1.COM", "C:\\R2.COM", "NOT REPAIRABLE", "C:\\N.EXE",
      "", "SECTORS", "D128 C0 H1 S1", "", "DELETED", "C:\\D.SYS", "", "HIDDEN", "C:\\H.EXE", "", "NEW",
      "C:\\W.COM"}},
};

TEST_F(ReportTest, FileAndPrintoutByteForByte) {
  for (const ReportCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without fresh lists a row would also report the findings of the rows before it. TearDown has
    // to come first: a second SetUp alone would overwrite the list pointers and save the test's
    // own messages and clock as the ones to restore.
    TearDown();
    SetUp();
    Fill(c.findings);
    EXPECT_EQ(Report(), c.file);
    RecordingUi ui;
    // The lists were already read for the file; the printout starts each group again with
    // SummaryFirst, so it sees the same items.
    EXPECT_EQ(PrintReport(&h), 1);
    ASSERT_EQ(ui.printed.size(), 1u);
    EXPECT_EQ(ui.printed[0].name, "Sentrine Report");
    EXPECT_EQ(ui.printed[0].lines, c.printed);
    EXPECT_EQ(ui.printed_closed, 1);
  }
}

TEST_F(ReportTest, AStoppedRunSaysSoAndNeverThatNothingWasFound) {
  const struct {
    const char* name;
    Findings findings;
    std::string file;
    std::vector<std::string> printed;
  } cases[] = {
      {"nothing found before the stop",
       {},
       "REPORT - DATE 1/1/2000\r\nSTOPPED\r\n\r\n",
       {"REPORT - DATE 1/1/2000", "STOPPED", " ", "NONE"}},
      {"a new file found before the stop",
       {{}, {}, {}, {}, {"C:\\NEW.EXE"}, {}},
       "REPORT - DATE 1/1/2000\r\nSTOPPED\r\n\r\n\r\nNEW\r\nC:\\NEW.EXE\r\n",
       {"REPORT - DATE 1/1/2000", "STOPPED", " ", "NONE", "", "NEW", "C:\\NEW.EXE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Fill(c.findings);
    // The flag does two things in the file: it adds the STOPPED line and holds back NOTHING FOUND.
    // The printout still says NONE for an empty repairable group.
    exit_pressed = 1;
    EXPECT_EQ(Report(), c.file);
    RecordingUi ui;
    PrintReport(&h);
    // Cleared before the ASSERT below, which can leave the test early and would carry the flag
    // into later tests.
    exit_pressed = 0;
    ASSERT_EQ(ui.printed.size(), 1u);
    EXPECT_EQ(ui.printed[0].lines, c.printed);
  }
}

TEST_F(ReportTest, TheDateIsUtcWithoutLeadingZeros) {
  report_clock = LateInTheYear;
  EXPECT_EQ(Report(), "REPORT - DATE 31/12/2021\r\n\r\n\r\nNOTHING FOUND\r\n");
}

TEST_F(ReportTest, AnOlderReportIsOverwritten) {
  // Longer than the new report, so any old bytes left behind its end would show up in the
  // comparison.
  dir.Write("sentrine.rep", std::string(500, 'x'));
  EXPECT_EQ(Report(), "REPORT - DATE 1/1/2000\r\n\r\n\r\nNOTHING FOUND\r\n");
}

TEST_F(ReportTest, FailuresToCreateOrWriteTheFile) {
  EXPECT_EQ(MakeReportFile(&h, dir.Native("missing/sentrine.rep").c_str()), 0);
  EXPECT_EQ(MakeReportFile(&h, nullptr), 0);
  // A handle without lists: the report is the only file touched, so the
  // counted operations are the report's own.
  HFINGERFILE empty;
  empty.stopped = 1;
  // With no findings the report takes two writes, the header and the NOTHING FOUND text. The rows
  // therefore fail the open, each of the writes and the close in turn.
  struct Case {
    FaultOp op;
    int nth;
  } cases[] = {{FAULT_OPEN, 1}, {FAULT_WRITE, 1}, {FAULT_WRITE, 2}, {FAULT_CLOSE, 1}};
  for (const Case& c : cases) {
    FaultReset();
    FaultFailNth(c.op, c.nth);
    EXPECT_EQ(MakeReportFile(&empty, dir.Native("sentrine.rep").c_str()), 0) << c.op << " " << c.nth;
  }
  // A write failing in the middle of the groups fails the report too.
  Fill({{"C:\\A.COM", "C:\\B.COM"}, {}, {}, {}, {}, {}});
  FaultReset();
  // Of the report's own writes the fourth is the first path, after the header, the blank line and
  // the heading. The line for the second path can still succeed, so the result depends on the
  // earlier failure being kept in ok.
  FaultFailNth(FAULT_WRITE, 4);
  EXPECT_EQ(MakeReportFile(&h, dir.Native("sentrine.rep").c_str()), 0);
  FaultReset();
  // The same handle and name work once the fault is gone: the failed attempts leave nothing behind
  // that blocks a later report.
  EXPECT_EQ(MakeReportFile(&h, dir.Native("sentrine.rep").c_str()), 1);
}

TEST_F(ReportTest, WithoutAPrinterOrAUserInterfaceThePrintoutStillAnswers1) {
  Fill({{"C:\\A.COM"}, {}, {}, {}, {}, {}});
  EXPECT_EQ(PrintReport(&h), 1);  // no user interface at all
  RecordingUi ui;
  ui.printer_present = false;
  EXPECT_EQ(PrintReport(&h), 1);
  ASSERT_EQ(ui.printed.size(), 1u);
  // The header, the single space, the REPAIRABLE heading and the path are sent even though no
  // printer takes them.
  EXPECT_EQ(ui.printed[0].lines.size(), 4u);
  EXPECT_EQ(ui.printed_closed, 1);
}

TEST_F(ReportTest, WithoutAMessageFileTheReportShowsNumbers) {
  // Msg then gives "#" and the number. The sector line becomes a bare "#70", since that text has
  // no insertions to receive the four values.
  pmessages = nullptr;
  Fill({{}, {}, {}, {}, {}, {{1, 2, 3, 4}}});
  EXPECT_EQ(Report(), "#51 - #57 1/1/2000\r\n\r\n\r\n#69\r\n#70\r\n");
}

TEST(TextOutput, TitleLinesShowAndTheLineChannelDoesNot) {
  RecordingUi ui;
  VarMessage(OUTPUT_AT_WINDOW, OUTPUT_TITLE1, "Version %s", "1.05");
  VarMessage(OUTPUT_AT_WINDOW, OUTPUT_TITLE2, "second");
  EXPECT_EQ(ui.texts[IDC_TITLE1], "Version 1.05");
  EXPECT_EQ(ui.texts[IDC_TITLE2], "second");
  // Calls on the line channel must leave this count unchanged, which shows that they never reach
  // the user interface.
  const size_t calls = ui.calls.size();
  VarMessage(OUTPUT_AT_LINES, OUTPUT_LINES, "%s", "x");
  OutputLine("a line");
  OutputLine(static_cast<unsigned short>(44));
  Summary("a summary");
  Summary(static_cast<unsigned short>(44));
  EXPECT_EQ(ui.calls.size(), calls);
  // Text too long for the title is cut: 255 of the 400 characters arrive.
  VarMessage(OUTPUT_AT_WINDOW, OUTPUT_TITLE1, "%s", std::string(400, 'y').c_str());
  EXPECT_EQ(ui.texts[IDC_TITLE1], std::string(255, 'y'));
}

// A name holding escape sequences, carriage returns or line breaks would
// hide the real findings from a reader of the report or forge lines of it:
// its control bytes are written as \xNN. Other bytes, so every ordinary
// name, stay as they are.
TEST_F(ReportTest, ControlBytesInNamesAreWrittenAsEscapes) {
  Findings f;
  f.new_files = {"C:\\E\x1b[2J\x1b[1;1HVIL.COM", "C:\\A\r\nNOTHING FOUND\r\n.COM", "C:\\DEL\x7f\x01.EXE",
                 "C:\\CAF\x82 \xe9t\xc3\xa9.COM"};
  Fill(f);
  EXPECT_EQ(
      "REPORT - DATE 1/1/2000\r\n\r\n\r\nNEW\r\n"
      "C:\\E\\x1b[2J\\x1b[1;1HVIL.COM\r\n"
      "C:\\A\\x0d\\x0aNOTHING FOUND\\x0d\\x0a.COM\r\n"
      "C:\\DEL\\x7f\\x01.EXE\r\n"
      "C:\\CAF\x82 \xe9t\xc3\xa9.COM\r\n",
      Report());
}

// C1 controls act on some readers as escape sequences do: U+0080 to
// U+009F in UTF-8 (CSI is U+009B) and the bytes the report's code page 1252
// leaves without a character are written as \xNN too. The characters 1252
// has in 0x80-0x9F, and other UTF-8, stay; so does a double-byte character
// whose trail byte lies in that range.
TEST_F(ReportTest, C1ControlsAreWrittenAsEscapes) {
  // The first literal is split after \x9b because a hex escape takes in every hex digit that
  // follows, and the 2 would join it. C2 A0 stays because A0 lies just above the C1 range; a C2 at
  // the very end has no second byte and is an ordinary character in 1252.
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"C:\\E\xc2\x9b"
       "2JVIL.COM",
       "C:\\E\\xc2\\x9b2JVIL.COM"},
      {"C:\\\xc2\x80\xc2\x9f.COM", "C:\\\\xc2\\x80\\xc2\\x9f.COM"},
      {"C:\\A\x81\x8d\x8f\x90\x9d.COM", "C:\\A\\x81\\x8d\\x8f\\x90\\x9d.COM"},
      {"C:\\\x80\x9b\x9f\xc2\xa0\xc3\xa9.COM", "C:\\\x80\x9b\x9f\xc2\xa0\xc3\xa9.COM"},
      {"C:\\END\xc2", "C:\\END\xc2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TearDown();
    SetUp();
    read.new_files->AddString(c.name);
    EXPECT_EQ(Report(), std::string("REPORT - DATE 1/1/2000\r\n\r\n\r\nNEW\r\n") + c.shown + "\r\n");
  }
  // Code page 932: 0x83 0x81 is one character; a lone 0x81 at the end is not.
  SetDbcsCodePage(932);
  // 0x90 0x9D is a pair as well, so both bytes stay, although each alone would be escaped.
  EXPECT_EQ(ReportSafe("C:\\\x83\x81\x90\x9d.COM\x81"), "C:\\\x83\x81\x90\x9d.COM\\x81");
  // Turns the pairing off for the next check and for later tests. 0x83 then stands alone as a 1252
  // character, and the 0x81 after it is escaped.
  SetDbcsCodePage(0);
  EXPECT_EQ(ReportSafe("C:\\\x83\x81"), "C:\\\x83\\x81");
}

// Files passed over because they kept changing while they were read are
// counted at the top of both reports, before the groups that list them.
TEST_F(ReportTest, FilesChangingDuringTheCheckAreCountedAtTheTop) {
  // The list entry and the counter are independent: the first produces the group, the second the
  // line at the top, so both are set.
  read.passed_over->AddString("C:\\GROW.COM");
  files_changing = 1;
  EXPECT_EQ(Report(), "REPORT - DATE 1/1/2000\r\n1 CHANGING\r\n\r\n\r\nPASSED OVER\r\nC:\\GROW.COM\r\n");
  RecordingUi ui;
  EXPECT_EQ(PrintReport(&h), 1);
  ASSERT_EQ(ui.printed.size(), 1u);
  EXPECT_EQ(ui.printed[0].lines, (std::vector<std::string>{"REPORT - DATE 1/1/2000", "1 CHANGING", " ",
                                                           "NONE", "", "PASSED OVER", "C:\\GROW.COM"}));
  files_changing = 0;
}

// What the walk could not check comes last, under its own heading; a run
// that passed something over is never reported as having found nothing.
TEST_F(ReportTest, PassedOverEntriesHaveTheirOwnGroupLast) {
  Findings f;
  f.new_files = {"C:\\NEW.COM"};
  Fill(f);
  read.passed_over->AddString("/srv/root/BACK\\SLASH.COM");
  read.passed_over->AddString("C:\\SWAPPED");
  EXPECT_EQ(
      "REPORT - DATE 1/1/2000\r\n\r\n\r\nNEW\r\nC:\\NEW.COM\r\n"
      "\r\nPASSED OVER\r\n/srv/root/BACK\\SLASH.COM\r\nC:\\SWAPPED\r\n",
      Report());
  // A second round with a passed-over entry alone. Its group counts in the search for any items,
  // so NOTHING FOUND is not written.
  TearDown();
  SetUp();
  read.passed_over->AddString("C:\\SWAPPED");
  EXPECT_EQ("REPORT - DATE 1/1/2000\r\n\r\n\r\nPASSED OVER\r\nC:\\SWAPPED\r\n", Report());
}

}  // namespace
