// Whole runs of the driver: the start-up checks, a create run and verify
// runs over a small drive, with the recording user interface in place of the
// window and a message file made for the test program.
#include "run/run_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "config/run_settings.h"
#include "engine/engine.h"
#include "engine/steady_read.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_seen.h"
#include "fingerprint/signature.h"
#include "msgfile/message_writer.h"
#include "msgfile/messages.h"
#include "platform/disk.h"
#include "platform/fault_injection.h"
#include "platform/program_file.h"
#include "repair/scramble.h"
#include "run/memory_check.h"
#include "run/result_list.h"
#include "run/run_state.h"
#include "run/window_commands.h"
#include "support/memory.h"
#include "tests/support/recording_ui.h"
#include "tests/support/test_programs.h"
#ifndef _WIN32
#include "tests/support/image_lock.h"
#endif
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace {

// Own texts "M<n>", with the insertions the callers fill.
MessageFileContents TestTexts() {
  MessageFileContents c;
  // 151 to 169 are left out (the counters' singular labels among them).
  for (unsigned n = 0; n <= 175; ++n) c.own.push_back(n > 150 && n < 170 ? "" : "M" + std::to_string(n));
  c.own.resize(188);
  for (unsigned n : {130, 131, 132, 133, 134, 135}) c.own[n] = "M" + std::to_string(n) + " %s";
  c.own[138] = "M138 %s %c";
  c.own[139] = "M139 %d";
  c.own[180] = "M180 %d";
  c.own[181] = "M181 %d";
  c.own[182] = "M182 %d %d %d";
  c.own[183] = "M183";
  for (unsigned n : {184u, 185u, 186u, 187u}) c.own[n] = "M" + std::to_string(n);
  c.own[0] = "M0 %s";
  c.own[65] = "M65 %s";
  c.own[70] = "%d:%d:%d:%d";
  c.own[75] = "%d";
  c.own[116] = "M116 %c";
  c.own[117] = "M117 %c";
  for (unsigned n : {140u, 141u, 142u, 143u}) c.own[n] = "M" + std::to_string(n) + " %s";
  for (unsigned n = 170; n <= 175; ++n) c.own[n] = "M" + std::to_string(n) + " %s";
  c.own.resize(194);
  c.own[176] = "M176 %s";
  c.own[177] = "M177";
  c.own[190] = "M190 %s";
  c.own[191] = "M191 %d %s";
  c.own[192] = "M192 %d";
  c.own[193] = "M193 %d";
  for (unsigned n = 0x8000; n <= 0x80AC; ++n) c.shared.push_back("S" + std::to_string(n));
  return c;
}

}  // namespace

class RunDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"c", "d", "tmp", "prog"}) std::filesystem::create_directories(dir.Native(d));
    SetDrives(("C=" + dir.Native("c") + ";D=" + dir.Native("d")).c_str());
    SetEnv("TMP", dir.Native("tmp").c_str());
    SetDisks("");
    SetSearchPath("");
    NewProcess();
    WriteMessageFile(true);
    program = MakeComProgram(600, 0x100, 7);
    dir.Write("c/PROG.COM", program);
    dir.Write("c/TOOLS/OTHER.EXE", MakeExeProgram(2, 0, 0, 900, 3));
    dir.Write("c/README.TXT", "not a program");
  }
  void TearDown() override {
    NewProcess();
    SetDrives("");
    UnsetEnv("TMP");
  }

  // What a fresh start of the program has.
  void NewProcess() {
    DestroyVerifyEngine(hfinger);
    delete pmessages;
    pmessages = nullptr;
    ResetConfigForTests();
    ResetSignatureForTests();
    ResetScrambleForTests();
    ResetEngineForTests();
    ResetRunForTests();
    ResetResultListForTests();
    ui.boxes.clear();
    ui.list.clear();
    ui.events.clear();
    ui.calls.clear();
    ui.quit_codes.clear();
    ui.close_requests = 0;
    ui.closed = false;
    ui.result_mode = false;
    ui.selection = -1;
    GetSelfPath(nullptr);
    std::strcpy(selfpath, (dir.Native("prog") + "/").c_str());
  }

  void WriteMessageFile(bool knows_this_program) {
    MessageFileContents c = TestTexts();
    ProgramCheckValue value{};
    ASSERT_TRUE(ComputeProgramCheck(selfname, &value));
    if (!knows_this_program) value.crc ^= 1;
    c.checks.push_back({"WSENTR32", value});
    dir.Write("prog/MESSAGES.DRV", BuildMessageFile(c));
  }

  unsigned char Run(const std::string& switches) {
    SetProcessCommandLine(("sentrine " + switches).c_str());
    return SubSentrine();
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const RecordedBox& b : ui.boxes) t.push_back(b.text + " / " + b.caption);
    return t;
  }

  int LineOf(const std::string& text) const {
    for (size_t i = 0; i < ui.list.size(); ++i)
      if (ui.list[i] == text) return int(i);
    return -1;
  }

  // The records of the databases last used, in the program's directory.
  void RemoveSeenRecords() {
    for (const auto& e : std::filesystem::directory_iterator(dir.Native("prog")))
      if (e.path().extension() == ".SNG") std::filesystem::remove(e.path());
  }
  const std::string kCreate = "/CREATE /X=password1 /D=C:\\ /SIGN=D:\\FP.SNF /RD=D:\\REP.SNR";
  const std::string kVerify = "/X=password1 /SIGN=D:\\FP.SNF";
  ScratchDir dir;
  RecordingUi ui;
  std::string program;
};

TEST_F(RunDriver, UnusableMessageFileShowsTheBuiltInText) {
  std::filesystem::remove(dir.Native("prog/MESSAGES.DRV"));
  EXPECT_EQ(SUB_BAD_MESSAGES, Run(kCreate));
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ("Bad \"MESSAGES.DRV\": " + dir.Native("prog") + "/MESSAGES.DRV is missing or unusable.",
            ui.boxes[0].text);
  EXPECT_EQ("Sentrine", ui.boxes[0].caption);
  EXPECT_TRUE(ui.boxes[0].owned);
  EXPECT_EQ(nullptr, pmessages);
  EXPECT_EQ(nullptr, arguments);
  EXPECT_EQ(1, exit_pressed);
}

TEST_F(RunDriver, ChangedProgramFileIsRefusedBySetupCheck) {
  WriteMessageFile(false);
  EXPECT_EQ(SUB_REFUSED, Run(kCreate));
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ("M40", ui.boxes[0].caption);
  EXPECT_EQ(1, exit_pressed);
  EXPECT_EQ(1, ui.close_requests);
}

TEST_F(RunDriver, BrokenMemoryManagersEndTheRunSilently) {
  MemoryManager broken(3, "broken");
  MemoryManager* saved = static_heap;
  static_heap = &broken;
  EXPECT_EQ(SUB_NO_MEMORY, Run(kCreate));
  static_heap = saved;
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(1, exit_pressed);
}

// A memory scanner in the program's directory that writes answer into the
// file named after /CF=.
void InstallScanner(const ScratchDir& dir, const char* answer) {
#ifdef _WIN32
  std::filesystem::copy_file(SENTRINE_SCANNER_STUB, dir.Native("prog/QUORIX32.EXE"));
  dir.Write("prog/QUORIX32.ANS", answer);
#else
  dir.Write("prog/QUORIX32.EXE", std::string("#!/bin/sh\nfor a; do case \"$a\" in /CF=*) printf '%s' '") +
                                     answer + "' > \"${a#/CF=}\";; esac; done\n");
  std::filesystem::permissions(dir.Native("prog/QUORIX32.EXE"), std::filesystem::perms::owner_all);
#endif
}

TEST_F(RunDriver, MemoryCheckOutcomes) {
  // The memory scanner runs only where the platform has one (not the NT kind).
  struct Case {
    const char* scanner_writes;  // null: no scanner program at all
    unsigned char result;
    const char* box;
  } cases[] = {
      {nullptr, SUB_MEMORY_CHECK, "S32905 / S32789"}, {"0", SUB_DONE, nullptr},
      {"2", SUB_MEMORY_CHECK, "S32799 / S32789"},     {"7", SUB_MEMORY_CHECK, "S32905 / S32789"},
      {"X", SUB_MEMORY_CHECK, "S32905 / S32789"},     {"", SUB_MEMORY_CHECK, "S32905 / S32789"},
  };
  for (const Case& c : cases) {
    NewProcess();
    std::filesystem::remove(dir.Native("prog/QUORIX32.EXE"));
    std::filesystem::remove(dir.Native("d/FP.SNF"));
    std::filesystem::remove(dir.Native("d/REP.SNR"));
    if (c.scanner_writes) InstallScanner(dir, c.scanner_writes);
    WinType = WIN32_TYPE_WIN95;
    EXPECT_EQ(c.result, Run(kCreate)) << (c.scanner_writes ? c.scanner_writes : "none");
    std::vector<std::string> boxes = BoxTexts();
    if (c.box) {
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ(c.box, boxes[0]);
      EXPECT_EQ((std::vector<int>{2}), ui.quit_codes);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // No result file is left in the temporary directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Native("tmp")));
  }
}

// A temporary directory with blanks in its name (as Windows profiles have)
// reaches the scanner whole in its /CF= switch.
TEST_F(RunDriver, TheScannersResultFileMayHaveBlanksInItsPath) {
  std::filesystem::create_directories(dir.Native("tmp with blanks"));
  SetEnv("TMP", dir.Native("tmp with blanks"));
  InstallScanner(dir, "0");
  WinType = WIN32_TYPE_WIN95;
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Native("tmp with blanks")));
  SetEnv("TMP", dir.Native("tmp"));
}

// The kit's library keeps the guard's state where the test reads it
// (kit/rwabs32.cc): off for the run, on again from the exit-time call. The
// NT kind has no guard to switch.
TEST_F(RunDriver, TheGuardIsOffDuringTheRunAndOnAgainAtExit) {
  SetEnv("RWABS32_GUARD", dir.Native("guard.txt"));
  EXPECT_EQ(SUB_DONE, Run(kCreate + " /NM"));
  if (GetWin32Type(nullptr, 0) == 1) {
    EXPECT_FALSE(std::filesystem::exists(dir.Native("guard.txt")));
  } else {
    EXPECT_EQ("A=off\nC=off\nG=off\nR=off\n", dir.Read("guard.txt"));
    TurnGuardBackOn();  // what the process runs at exit
    EXPECT_EQ("A=on\nC=on\nG=on\nR=on\n", dir.Read("guard.txt"));
  }
  UnsetEnv("RWABS32_GUARD");
}

TEST_F(RunDriver, CancelAtTheUnknownSwitchQuestionClosesTheWindow) {
  ui.answers = {UI_IDCANCEL};
  EXPECT_EQ(SUB_DONE, Run(kCreate + " /BOGUS"));
  ASSERT_EQ(1u, ui.boxes.size());
  EXPECT_EQ("/BOGUS", ui.boxes[0].text);
  EXPECT_EQ(1, exit_pressed);
  EXPECT_EQ(1, ui.close_requests);
  EXPECT_FALSE(std::filesystem::exists(dir.Native("d/FP.SNF")));
}

// What the terminal program turns into its exit code: whether the run did
// its job, and how many findings are left open.
TEST_F(RunDriver, EveryEarlyEndIsARunNotDone) {
  struct Case {
    const char* name;
    std::string switches;
    std::deque<int> answers;
    bool with_database;
  } cases[] = {
      {"cancel at the unknown switch", kCreate + " /BOGUS", {UI_IDCANCEL}, false},
      {"no password", "/CREATE /D=C:\\ /SIGN=D:\\FP.SNF /RD=D:\\REP.SNR", {}, false},
      {"existing database not replaced", kCreate, {UI_IDNO}, true},
      {"missing drive", "/CREATE /X=password1 /D=Q:\\ /SIGN=D:\\FP.SNF /RD=D:\\REP.SNR", {}, false},
      {"no database to verify", kVerify, {}, false},
      {"wrong password", "/X=otherpass1 /SIGN=D:\\FP.SNF", {}, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.Native("d/FP.SNF"));
    std::filesystem::remove(dir.Native("d/REP.SNR"));
    if (c.with_database) {
      NewProcess();
      ASSERT_EQ(SUB_DONE, Run(kCreate));
      ASSERT_EQ(0, run_not_done);
    }
    NewProcess();
    ui.answers = c.answers;
    Run(c.switches);
    EXPECT_EQ(1, run_not_done) << c.name;
  }
}

TEST_F(RunDriver, AStoppedCreateRunSaysItHoldsOnlyPartOfTheFiles) {
  dir.Write("c/MORE/A.COM", MakeComProgram(100, 0x10, 4));
  dir.Write("c/MORE/B.COM", MakeComProgram(100, 0x10, 5));
  // Closing the window while the first file is reported stops the run.
  ui.on_pump = [&]() {
    if (first_counter == 1) exit_pressed = 1;
  };
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  ui.on_pump = nullptr;
  EXPECT_EQ("1", ui.texts[IDC_COUNTER1]);
  EXPECT_EQ("M136", ui.texts[IDC_CURRENT]) << "never the text of a complete database";
  EXPECT_EQ(1, run_not_done);
  // The partial databases are kept, as a stopped run leaves them.
  EXPECT_TRUE(std::filesystem::exists(dir.Native("d/FP.SNF")));
  EXPECT_TRUE(std::filesystem::exists(dir.Native("d/REP.SNR")));
}

TEST_F(RunDriver, AnsweringYesKeepsTheOldDatabasesWhenTheNewOnesCannotBeMade) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  const std::string old_finger = dir.Read("d/FP.SNF"), old_repair = dir.Read("d/REP.SNR");
  NewProcess();
  ui.answers = {UI_IDYES};
  // The disk fills up while the new repair database is assembled.
  ui.on_pump = [&]() {
    if (first_counter == 2) FaultFailNth(FAULT_WRITE, 1);
  };
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  ui.on_pump = nullptr;
  FaultReset();
  EXPECT_EQ((std::vector<std::string>{"M37 / M38", "M134 D:\\REP.SNR / M40"}), BoxTexts());
  EXPECT_EQ(old_finger, dir.Read("d/FP.SNF"));
  EXPECT_EQ(old_repair, dir.Read("d/REP.SNR"));
  EXPECT_EQ(1, run_not_done);
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
}

TEST_F(RunDriver, CreateRunBuildsBothDatabasesAndShowsTheFinishTexts) {
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(std::filesystem::exists(dir.Native("d/FP.SNF")));
  EXPECT_TRUE(std::filesystem::exists(dir.Native("d/REP.SNR")));
  EXPECT_EQ("M0 1.05", ui.texts[IDC_TITLE1]);
  EXPECT_EQ("M31", ui.texts[IDC_TITLE2]);
  EXPECT_EQ("M33", ui.texts[IDC_LABEL1]);
  EXPECT_EQ("M34", ui.texts[IDC_LABEL2]);
  EXPECT_EQ("2", ui.texts[IDC_COUNTER1]);  // PROG.COM and OTHER.EXE
  EXPECT_EQ("1", ui.texts[IDC_COUNTER2]);  // README.TXT passed over
  EXPECT_EQ("M35", ui.texts[IDC_CANCEL]);
  EXPECT_EQ("M36", ui.texts[IDC_CURRENT]);
  EXPECT_EQ("100%", ui.texts[IDC_PERCENT]);
  EXPECT_TRUE(ui.shown[IDC_CANCEL]);
  EXPECT_TRUE(ui.enabled[IDC_CANCEL]);
  EXPECT_EQ(1, exit_pressed);
  EXPECT_EQ(2, ui.beeps);
}

TEST_F(RunDriver, ExistingDatabaseIsReplacedOnlyWhenTheUserSaysYes) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  std::string old = dir.Read("d/FP.SNF");

  NewProcess();
  ui.answers = {UI_IDNO};
  dir.Write("c/NEW.COM", MakeComProgram(100, 0x10, 9));
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_EQ((std::vector<std::string>{"M37 / M38"}), BoxTexts());
  EXPECT_EQ(1, ui.close_requests);
  EXPECT_EQ(old, dir.Read("d/FP.SNF"));

  NewProcess();
  ui.answers = {UI_IDYES};
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_EQ((std::vector<std::string>{"M37 / M38"}), BoxTexts());
  EXPECT_NE(old, dir.Read("d/FP.SNF"));
  EXPECT_EQ("3", ui.texts[IDC_COUNTER1]);
}

TEST_F(RunDriver, ReplacingADatabaseThatCannotBeRemovedFailsTheRun) {
  // A repair database name taken by a directory with something in it: it
  // exists, and deleting it fails, so the second build finds it again.
  dir.Write("d/REP.SNR/KEEP.TXT", "x");
  ui.answers = {UI_IDYES};
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_EQ((std::vector<std::string>{"M37 / M38", "M134 D:\\REP.SNR / M40"}), BoxTexts());
  // The finish texts follow, but the current-item line tells the failure,
  // and the program ends with code 1.
  EXPECT_EQ("M187", ui.texts[IDC_CURRENT]) << "the short form of the box's text";
  EXPECT_EQ(1, run_not_done);
  EXPECT_EQ(1, exit_pressed);
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
  EXPECT_FALSE(std::filesystem::exists(dir.Native("d/FP.SNF")));
}

TEST_F(RunDriver, CancelledPasswordPromptEndsTheCreateRun) {
  EXPECT_EQ(SUB_DONE, Run("/CREATE /D=C:\\ /SIGN=D:\\FP.SNF"));
  EXPECT_EQ(1, ui.password_prompts);
  EXPECT_EQ(1, ui.close_requests);
  EXPECT_FALSE(std::filesystem::exists(dir.Native("d/FP.SNF")));
}

TEST_F(RunDriver, MissingDriveEndsTheRun) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  const std::string fingerprints = dir.Read("d/FP.SNF");
  for (const char* run :
       {"/CREATE /X=password1 /D=Q:\\ /SIGN=D:\\FP2.SNF", "/X=password1 /D=C:\\;Q:\\ /SIGN=D:\\FP.SNF"}) {
    NewProcess();
    EXPECT_EQ(SUB_DONE, Run(run)) << run;
    EXPECT_EQ((std::vector<std::string>{"M116 Q / M40"}), BoxTexts()) << run;
    EXPECT_EQ(1, exit_pressed) << run;
    EXPECT_EQ((std::vector<int>{1}), ui.quit_codes) << run;
    EXPECT_EQ(nullptr, hfinger) << run;
    EXPECT_TRUE(ui.list.empty()) << run;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Native("d/FP2.SNF")));
  EXPECT_EQ(fingerprints, dir.Read("d/FP.SNF"));
}

// The database's own start drive is not mapped and no /D= names another:
// the run could not take place, rather than list every file as deleted.
TEST_F(RunDriver, AStoredStartDriveThatIsMissingEndsTheRun) {
  const std::string drives = "C=" + dir.Native("c") + ";D=" + dir.Native("d");
  SetDrives(drives + ";Q=" + dir.Native("c"));
  ASSERT_EQ(SUB_DONE, Run("/CREATE /X=password1 /D=Q:\\ /SIGN=D:\\FP.SNF /RD=D:\\REP.SNR"));
  const std::string fingerprints = dir.Read("d/FP.SNF");
  SetDrives(drives);
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M116 Q / M40"}), BoxTexts());
  EXPECT_EQ(1, run_not_done);
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
  EXPECT_EQ(nullptr, hfinger);
  EXPECT_TRUE(ui.list.empty());
  EXPECT_EQ(fingerprints, dir.Read("d/FP.SNF"));
}

TEST_F(RunDriver, VerifyOpenFailuresShowTheirMessage) {
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M14 / M40"}), BoxTexts());
  EXPECT_TRUE(ui.closed);
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
  EXPECT_EQ(nullptr, hfinger);

  NewProcess();
  dir.Write("d/FP.SNF", "this is not a fingerprint database at all");
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M48 / M40"}), BoxTexts());
}

TEST_F(RunDriver, WrongPasswordIsRefused) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run("/X=otherpassword /SIGN=D:\\FP.SNF"));
  EXPECT_EQ((std::vector<std::string>{"M49 / M40"}), BoxTexts());
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
  EXPECT_EQ(nullptr, hfinger);
  EXPECT_EQ(nullptr, pmessages);
  EXPECT_EQ(1, exit_pressed);
}

TEST_F(RunDriver, NothingChangedListsEmptyGroups) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify + " /ALERTMSG=ALERT"));
  EXPECT_EQ((std::vector<std::string>{"M51", "M67", "M53", "M68", "M53"}), ui.list);
  EXPECT_EQ(0, files_changed);
  EXPECT_TRUE(ui.boxes.empty());  // no alert when nothing changed
  EXPECT_TRUE(ui.result_mode);
  EXPECT_EQ("2", ui.texts[IDC_COUNTER1]);
  EXPECT_EQ("M46", ui.texts[IDC_LABEL1]);
  EXPECT_EQ(nullptr, arguments);
}

TEST_F(RunDriver, FindingsFillTheListAndCanBeRepairedAndAccepted) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  dir.Write("c/PROG.COM", InfectAppend(program, false, 300, 11));
  dir.Write("c/ADDED.COM", MakeComProgram(50, 0x10, 5));
  std::filesystem::remove(dir.Native("c/TOOLS/OTHER.EXE"));

  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify + " /REPORT=D:\\REPORT.TXT /ALERTMSG=ALERT"));
  std::vector<std::string> expected = {
      "M51", "M67", "C:\\PROG.COM", "M68", "M53", "M54", "C:\\TOOLS\\OTHER.EXE", "M56", "C:\\ADDED.COM"};
  EXPECT_EQ(expected, ui.list);
  EXPECT_EQ(1, files_changed);
  EXPECT_EQ(3, findings_open);
  EXPECT_EQ(0, run_not_done);
  EXPECT_EQ(2, repairable_lb_index);
  EXPECT_EQ(6, deleted_lb_index);
  EXPECT_EQ(8, new_lb_index);
  ASSERT_EQ(3u, ui.events.size());
  EXPECT_EQ(0x80001770UL, ui.events[0].id);
  EXPECT_EQ(0x80001773UL, ui.events[1].id);
  EXPECT_EQ(0x80001772UL, ui.events[2].id);
  EXPECT_TRUE(std::filesystem::exists(dir.Native("d/REPORT.TXT")));
  // The alert comes after the switch to result mode.
  EXPECT_EQ((std::vector<std::string>{"ALERT / M42"}), BoxTexts());
  EXPECT_TRUE(ui.result_mode);
  EXPECT_FALSE(ui.enabled[IDC_REPAIR]);
  EXPECT_FALSE(ui.enabled[IDC_UPDATE]);

  // A heading enables neither button.
  ui.selection = 1;
  S2_OnCommand(IDC_RESULTS, 1);
  EXPECT_FALSE(ui.enabled[IDC_REPAIR]);
  EXPECT_FALSE(ui.enabled[IDC_UPDATE]);

  // The repairable file: both buttons (Repair where the platform repairs);
  // Repair rebuilds it.
  ui.selection = 2;
  S2_OnCommand(IDC_RESULTS, 1);
  EXPECT_EQ(CanRepair() != 0, ui.enabled[IDC_REPAIR]);
  EXPECT_TRUE(ui.enabled[IDC_UPDATE]);
  ui.boxes.clear();
  S2_OnCommand(IDC_REPAIR, 0);
  EXPECT_EQ((std::vector<std::string>{"M73 / M42"}), BoxTexts());
  EXPECT_EQ(program, dir.Read("c/PROG.COM"));
  EXPECT_EQ(-1, LineOf("C:\\PROG.COM"));
  EXPECT_EQ(5, deleted_lb_index);
  EXPECT_EQ(7, new_lb_index);

  // The deleted file keeps its classification after the removal above.
  ui.selection = LineOf("C:\\TOOLS\\OTHER.EXE");
  S2_OnCommand(IDC_RESULTS, 1);
  EXPECT_FALSE(ui.enabled[IDC_REPAIR]);
  EXPECT_TRUE(ui.enabled[IDC_UPDATE]);
  ui.boxes.clear();
  S2_OnCommand(IDC_UPDATE, 0);
  EXPECT_EQ((std::vector<std::string>{"M92 / M42"}), BoxTexts());

  // Accept the new file too; a later verify run then finds nothing.
  ui.selection = LineOf("C:\\ADDED.COM");
  S2_OnCommand(IDC_RESULTS, 1);
  ui.boxes.clear();
  S2_OnCommand(IDC_UPDATE, 0);
  EXPECT_EQ((std::vector<std::string>{"M92 / M42"}), BoxTexts());
  EXPECT_EQ(0, findings_open) << "every finding was repaired or accepted";

  S2_OnDestroy();
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M51", "M67", "M53", "M68", "M53"}), ui.list);
  EXPECT_EQ(0, findings_open);
}

// The first hard disk as an image: a partition table whose active entry
// starts at cylinder 0, head 1, sector 1 (block 63), and that boot sector.
void WriteDiskImage(const ScratchDir& dir) {
  std::string image(128 * 512, '\0');
  const unsigned char entry[] = {0x80, 1, 1, 0, 0x01, 254, 0x3F, 0, 63, 0, 0, 0, 65, 0, 0, 0};
  image.replace(0x1BE, sizeof entry, reinterpret_cast<const char*>(entry), sizeof entry);
  image[510] = 0x55;
  image[511] = char(0xAA);
  image.replace(63 * 512, 11, "\xEB\x3C\x90SENTRINE");
  dir.Write("disk.img", image);
}

void ChangeBootSector(const ScratchDir& dir) {
  std::string image = dir.Read("disk.img");
  image[63 * 512 + 100] ^= 0x5A;
  dir.Write("disk.img", image);
}

// A table whose address of the active partition names another sector than
// its block number: the run says so once, at its start, the report's header
// says it again, and the sector recorded is the one the block number names.
TEST_F(RunDriver, ATableAddressThatGivesWayToItsBlockNumberIsTold) {
  std::string image(128 * 512, '\0');
  const unsigned char entry[] = {0x80, 1, 1, 0, 0x01, 0, 0, 0, 100, 0, 0, 0, 20, 0, 0, 0};
  image.replace(0x1BE, sizeof entry, reinterpret_cast<const char*>(entry), sizeof entry);
  image[510] = 0x55;
  image[511] = char(0xAA);
  dir.Write("disk.img", image);
  SetDisks("0x80=" + dir.Native("disk.img"));
  unsigned heads = 0, sectors = 0;
  if (!SectorGeometry(0x80, &heads, &sectors))
    GTEST_SKIP() << "the sector library keeps its own geometry (the Windows 95 kind)";
  auto noted = [&]() {
    int n = 0;
    for (const std::string& c : ui.calls) n += c.find("M183") != std::string::npos;
    return n;
  };
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_EQ(1, noted());
  NewProcess();
  std::string changed = image;
  changed[100 * 512 + 7] = 'x';
  dir.Write("disk.img", changed);
  ASSERT_EQ(SUB_DONE, Run(kVerify + " /REPORT=D:\\R.TXT"));
  EXPECT_EQ(1, noted());
  const std::string report = dir.Read("d/R.TXT");
  EXPECT_NE(report.find("\r\nM182 0 1 38\r\n"), std::string::npos) << report;
  EXPECT_LT(report.find("M182"), report.find("M22")) << "in the header";
  EXPECT_NE(-1, LineOf("128:0:1:38"));
  SetDisks("");
}

#ifndef _WIN32
// A disk another program holds a lock on (as virtual-machine programs lock
// their images) is not written: the message says why and the line stays.
TEST_F(RunDriver, ASectorOfADiskInUseIsNotWritten) {
  SetDisks("0x80=" + dir.Native("disk.img"));
  WriteDiskImage(dir);
  const std::string image = dir.Read("disk.img");
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  ChangeBootSector(dir);
  const std::string changed = dir.Read("disk.img");
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  int vm = HoldImageLock(dir.Native("disk.img"), F_RDLCK);
  ASSERT_GE(vm, 0);
  ui.selection = LineOf("128:0:1:1");
  S2_OnCommand(IDC_RESULTS, 1);
  ui.boxes.clear();
  S2_OnCommand(IDC_REPAIR, 0);
  EXPECT_EQ((std::vector<std::string>{"M186 / M42"}), BoxTexts());
  EXPECT_NE(-1, LineOf("128:0:1:1"));
  EXPECT_EQ(changed, dir.Read("disk.img"));

  close(vm);
  ui.selection = LineOf("128:0:1:1");
  S2_OnCommand(IDC_RESULTS, 1);
  ui.boxes.clear();
  S2_OnCommand(IDC_REPAIR, 0);
  EXPECT_EQ((std::vector<std::string>{"M71 / M42"}), BoxTexts());
  EXPECT_EQ(image, dir.Read("disk.img"));
  S2_OnDestroy();
  SetDisks("");
}
#endif

TEST_F(RunDriver, ChangedSectorIsRepairedOrAcceptedFromItsLine) {
  SetDisks(("0x80=" + dir.Native("disk.img")).c_str());
  WriteDiskImage(dir);
  const std::string image = dir.Read("disk.img");
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  ChangeBootSector(dir);

  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M51", "M67", "M53", "M68", "M53", "M69", "128:0:1:1"}), ui.list);
  EXPECT_EQ(6, changed_sectors_lb_index);
  ASSERT_EQ(1u, ui.events.size());
  EXPECT_EQ(0x80001775UL, ui.events[0].id);
  EXPECT_EQ("128:0:1:1", ui.events[0].text);

  // The sector line is a repair candidate: both buttons (Repair where the
  // platform repairs).
  ui.selection = 6;
  S2_OnCommand(IDC_RESULTS, 1);
  EXPECT_EQ(CanRepair() != 0, ui.enabled[IDC_REPAIR]);
  EXPECT_TRUE(ui.enabled[IDC_UPDATE]);
  // The disk cannot be written: the line stays.
  SetDisks("");
  ui.boxes.clear();
  S2_OnCommand(IDC_REPAIR, 0);
  EXPECT_EQ((std::vector<std::string>{"M72 / M42"}), BoxTexts());
  EXPECT_EQ(6, LineOf("128:0:1:1"));
  // Written back from the repair database.
  SetDisks(("0x80=" + dir.Native("disk.img")).c_str());
  ui.boxes.clear();
  S2_OnCommand(IDC_REPAIR, 0);
  EXPECT_EQ((std::vector<std::string>{"M71 / M42"}), BoxTexts());
  EXPECT_EQ(-1, LineOf("128:0:1:1"));
  EXPECT_EQ(image, dir.Read("disk.img"));
  S2_OnDestroy();

  // Changed again, and this time accepted: Update stays disabled after.
  ChangeBootSector(dir);
  const std::string changed = dir.Read("disk.img");
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  ui.selection = LineOf("128:0:1:1");
  ASSERT_EQ(6, ui.selection);
  S2_OnCommand(IDC_RESULTS, 1);
  ui.boxes.clear();
  S2_OnCommand(IDC_UPDATE, 0);
  EXPECT_EQ((std::vector<std::string>{"M71 / M42"}), BoxTexts());
  EXPECT_EQ(-1, LineOf("128:0:1:1"));
  EXPECT_FALSE(ui.enabled[IDC_UPDATE]);
  EXPECT_EQ(changed, dir.Read("disk.img"));
  S2_OnDestroy();

  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M51", "M67", "M53", "M68", "M53"}), ui.list);
}

TEST_F(RunDriver, HiddenAndNewLinesAreAcceptedWithTheirOwnUpdateTypes) {
  dir.Write("c/GAMES/MAZE.EXE", MakeExeProgram(2, 0, 0, 700, 4));
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  // A companion run in MAZE.EXE's place, and two new programs.
  dir.Write("c/GAMES/MAZE.COM", MakeComProgram(80, 0x10, 6));
  dir.Write("c/NEW1.COM", MakeComProgram(90, 0x10, 7));
  dir.Write("c/NEW2.COM", MakeComProgram(95, 0x10, 8));

  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  ASSERT_EQ(6, hidden_lb_index) << ::testing::PrintToString(ui.list);
  EXPECT_EQ("M55", ui.list[5]);
  EXPECT_EQ("C:\\GAMES\\MAZE.EXE", ui.list[6]);
  EXPECT_EQ("M56", ui.list[7]);
  EXPECT_EQ(8, new_lb_index);

  // A new file that has gone again cannot be accepted: told, and Update
  // can be pressed again.
  const int gone = LineOf("C:\\NEW2.COM");
  ASSERT_GT(gone, 8);
  std::filesystem::remove(dir.Native("c/NEW2.COM"));
  ui.selection = gone;
  S2_OnCommand(IDC_RESULTS, 1);
  EXPECT_FALSE(ui.enabled[IDC_REPAIR]);
  ui.boxes.clear();
  S2_OnCommand(IDC_UPDATE, 0);
  EXPECT_EQ((std::vector<std::string>{"M93 / M42"}), BoxTexts());
  EXPECT_TRUE(ui.enabled[IDC_UPDATE]);
  EXPECT_EQ(gone, LineOf("C:\\NEW2.COM"));

  // The companion (type 3) and, after that line has gone, the new files
  // below it (type 2).
  for (const char* line : {"C:\\GAMES\\MAZE.EXE", "C:\\GAMES\\MAZE.COM", "C:\\NEW1.COM"}) {
    ui.selection = LineOf(line);
    ASSERT_GE(ui.selection, 0) << line;
    S2_OnCommand(IDC_RESULTS, 1);
    ui.boxes.clear();
    S2_OnCommand(IDC_UPDATE, 0);
    EXPECT_EQ((std::vector<std::string>{"M92 / M42"}), BoxTexts()) << line;
    EXPECT_EQ(-1, LineOf(line));
  }
  EXPECT_EQ(7, new_lb_index);
  S2_OnDestroy();

  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M51", "M67", "M53", "M68", "M53"}), ui.list);
}

TEST_F(RunDriver, CancelDuringTheRunAsksAndStopsOnlyOnYes) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  dir.Write("c/ADDED.COM", MakeComProgram(50, 0x10, 5));
  for (int answer : {UI_IDNO, UI_IDYES}) {
    NewProcess();
    // Cancel is pressed at the first chance the run gives the window.
    bool pressed = false;
    ui.on_pump = [&]() {
      if (pressed) return;
      pressed = true;
      ui.answers = {answer};
      S2_OnCommand(IDC_CANCEL, 0);
    };
    ASSERT_EQ(SUB_DONE, Run(kVerify));
    ui.on_pump = nullptr;
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ("M41 / M42", BoxTexts()[0]);
    EXPECT_EQ(UI_MB_YESNO | UI_ICON_QUESTION, ui.boxes[0].style);
    EXPECT_FALSE(ui.boxes[0].owned);
    EXPECT_TRUE(ui.result_mode);
    if (answer == UI_IDNO) {
      EXPECT_EQ("2", ui.texts[IDC_COUNTER1]);
      EXPECT_GE(LineOf("C:\\ADDED.COM"), 0);
    } else {
      // Stopped at the first progress callback: the walk's first file (which
      // one is the platform's listing order) is all it looked at.
      EXPECT_LE(first_counter + (LineOf("C:\\ADDED.COM") >= 0 ? 1u : 0u), 1u);
    }
    S2_OnDestroy();
  }
}

TEST_F(RunDriver, EngineFailuresAreToldAndCloseTheWindow) {
  // The database's directory does not exist: the writer cannot create it.
  EXPECT_EQ(SUB_DONE, Run("/CREATE /X=password1 /D=C:\\ /SIGN=D:\\NODIR\\FP.SNF /RD=D:\\REP.SNR"));
  EXPECT_EQ((std::vector<std::string>{"M130 D:\\NODIR\\FP.SNF / M40"}), BoxTexts());
  EXPECT_EQ(1, ui.close_requests);
  EXPECT_EQ(1, exit_pressed);
  // No database: the program does not end as if the run had been made.
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);

  NewProcess();
  dir.Write("d/FP.SNF", "PARTITION:1 12345678\r\n");
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M65 D:\\FP.SNF / M40"}), BoxTexts());
  EXPECT_TRUE(ui.closed);
}

TEST_F(RunDriver, UnwritableReportAndFailedRepairAreToldAndTheRunGoesOn) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  dir.Write("c/PROG.COM", InfectAppend(program, false, 300, 11));

  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify + " /REPORT=D:\\NODIR\\REPORT.TXT"));
  EXPECT_EQ((std::vector<std::string>{"M50 / D:\\NODIR\\REPORT.TXT"}), BoxTexts());
  ASSERT_EQ(2, LineOf("C:\\PROG.COM"));

  // The file changes again before the user repairs it: no candidate matches.
  std::string changed_again = InfectPrepend(program, 77, 3);
  changed_again[300] ^= 1;
  dir.Write("c/PROG.COM", changed_again);
  ui.selection = 2;
  S2_OnCommand(IDC_RESULTS, 1);
  ui.boxes.clear();
  S2_OnCommand(IDC_REPAIR, 0);
  EXPECT_EQ((std::vector<std::string>{"M74 / M42"}), BoxTexts());
  EXPECT_EQ(2, LineOf("C:\\PROG.COM"));
  EXPECT_EQ(changed_again, dir.Read("c/PROG.COM"));
}

// A report name taken by something that is not a plain file (here a
// directory) is refused before the run: told, code 1, nothing checked, and
// what stands there stays.
TEST_F(RunDriver, AReportNameThatIsNoPlainFileIsRefusedBeforeTheRun) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  std::filesystem::create_directories(dir.Native("d/OUT/KEEP"));
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify + " /REPORT=D:\\OUT"));
  EXPECT_EQ((std::vector<std::string>{"M190 D:\\OUT / M40"}), BoxTexts());
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
  EXPECT_EQ(run_not_done, 1);
  EXPECT_EQ(first_counter, 0u) << "no file was checked";
  EXPECT_TRUE(std::filesystem::is_directory(dir.Native("d/OUT/KEEP")));
}

#ifndef _WIN32
// Appends to C:\PROG.COM after each of its readings while writes_left lasts:
// a program that a writer keeps changing while it is checked.
int writes_left = 0;
std::string prog_native;
void GrowProgram(File& file) {
  char path[260];
  file.PathName(path);
  if (std::string(path) != "C:\\PROG.COM" || writes_left <= 0) return;
  --writes_left;
  std::FILE* f = std::fopen(prog_native.c_str(), "ab");
  std::fputc('g', f);
  std::fclose(f);
}

// A file written to during both of its readings could not be checked: the
// verify run says how many there were, lists them as passed over in the
// report (counted at its top) and does not end as a clean one; a create run
// says it holds no record of them.
TEST_F(RunDriver, FilesChangingDuringBothReadingsAreToldAndFailTheVerifyRun) {
  prog_native = dir.Native("c/PROG.COM");
  read_threads = 1;
  reading_made_for_tests = GrowProgram;
  writes_left = 2;
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_EQ((std::vector<std::string>{"M193 1 / M42"}), BoxTexts());
  EXPECT_EQ(run_not_done, 0);

  NewProcess();
  // A pair that records the program, made while nothing writes to it.
  ASSERT_EQ(SUB_DONE, Run("/CREATE /X=password1 /D=C:\\ /SIGN=D:\\FP2.SNF /RD=D:\\REP2.SNR"));
  NewProcess();
  read_threads = 1;
  reading_made_for_tests = GrowProgram;
  writes_left = 2;
  ASSERT_EQ(SUB_DONE, Run("/X=password1 /SIGN=D:\\FP2.SNF /REPORT=D:\\R.TXT"));
  EXPECT_EQ((std::vector<std::string>{"M192 1 / M42"}), BoxTexts());
  EXPECT_EQ(run_not_done, 1);
  const std::string report = dir.Read("d/R.TXT");
  EXPECT_NE(report.find("\r\nM192 1\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("M144\r\nC:\\PROG.COM\r\n"), std::string::npos) << report;
}
#endif

// Findings that cannot be kept in the temporary directory (it is full, or no
// file can be made there) fail the run with code 1 and a message naming the
// directory; the run never shows, reports or ends as a clean one.
TEST_F(RunDriver, FindingsThatCannotBeRecordedFailTheVerifyRun) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  dir.Write("c/PROG.COM", InfectAppend(program, false, 300, 11));
  dir.Write("c/ADDED.COM", MakeComProgram(50, 0x10, 5));
  const std::string failed = "M140 " + dir.Native("tmp") + " / M40";
  struct Case {
    FaultOp op;
    int nth;
    const char* what;
  } cases[] = {{FAULT_OPEN, 1, "no list file can be made"},
               {FAULT_FLUSH, 1, "the first finding does not reach the disk"},
               {FAULT_WRITE, 2, "the second finding is not written"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewProcess();
    std::filesystem::remove(dir.Native("d/REPORT.TXT"));
    FaultReset();
    FaultFailNth(c.op, c.nth);
    EXPECT_EQ(SUB_DONE, Run(kVerify + " /REPORT=D:\\REPORT.TXT"));
    FaultReset();
    EXPECT_EQ((std::vector<std::string>{failed}), BoxTexts());
    EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
    EXPECT_TRUE(ui.closed);
    EXPECT_FALSE(ui.result_mode);
    EXPECT_TRUE(ui.list.empty());
    EXPECT_EQ(nullptr, hfinger);
    EXPECT_FALSE(std::filesystem::exists(dir.Native("d/REPORT.TXT")));
  }
  // The same run with the lists working finds both changes.
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_NE(-1, LineOf("C:\\PROG.COM"));
  EXPECT_NE(-1, LineOf("C:\\ADDED.COM"));
}

// A temporary directory any user may write, without the sticky bit, lets
// another user swap the program's files: both runs refuse it at once.
TEST_F(RunDriver, ATemporaryDirectoryOpenToOthersIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "who may write a directory is its security descriptor's business on Windows";
#endif
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  ASSERT_EQ(0, chmod(dir.Native("tmp").c_str(), 0777));
  const std::string refused = "M141 " + dir.Native("tmp") + " / M40";
  for (const std::string& run :
       {kVerify, std::string("/CREATE /X=password1 /D=C:\\ /SIGN=D:\\NEW.SNF /RD=D:\\NEW.SNR")}) {
    SCOPED_TRACE(run);
    NewProcess();
    EXPECT_EQ(SUB_DONE, Run(run));
    EXPECT_EQ((std::vector<std::string>{refused}), BoxTexts());
    EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
    EXPECT_EQ(nullptr, hfinger);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Native("d/NEW.SNF")));
  // Sticky, as a shared temporary directory is: accepted.
  ASSERT_EQ(0, chmod(dir.Native("tmp").c_str(), 01777));
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.result_mode);
}

// One flipped bit in a section's header, or a files offset of 0xFFFF, made
// every check answer "no check" and the run pass as clean; now the database
// is damaged: told, and the run ends with code 1.
TEST_F(RunDriver, ADamagedSectionHeaderFailsTheVerifyRun) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  dir.Write("c/PROG.COM", InfectAppend(program, false, 300, 11));
  const std::string made = dir.Read("d/FP.SNF");
  const uint32_t files_at = uint32_t(uint8_t(made[52])) | uint32_t(uint8_t(made[53])) << 8;
  struct Lie {
    size_t at;
    unsigned char value;
  } lies[] = {{64, 8 ^ 4}, {files_at, 3}, {52, 0xFF}, {53, 0xFF}};
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.at);
    std::string image = made;
    image[lie.at] = char(lie.value);
    dir.Write("d/FP.SNF", image);
    NewProcess();
    EXPECT_EQ(SUB_DONE, Run(kVerify));
    EXPECT_EQ((std::vector<std::string>{"M48 / M40"}), BoxTexts());
    EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
    EXPECT_FALSE(ui.result_mode);
  }
}

// A database changed by someone without the password (here its start points,
// so that a changed tree would not be walked) is reported as tampered with
// and the run ends with code 1; one of the earlier format, without its
// authentication block, is checked with a one-line note.
TEST_F(RunDriver, ATamperedDatabaseIsToldAndAnUnauthenticatedOneNoted) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  dir.Write("c/PROG.COM", InfectAppend(program, false, 300, 11));
  const std::string made = dir.Read("d/FP.SNF");
  std::string tampered = made;
  const size_t at = tampered.find(std::string("\x12\0\0\0", 4));  // FP_SCAN_DIRS
  ASSERT_NE(std::string::npos, at);
  ASSERT_EQ('C', tampered[at + 6]);
  tampered[at + 6] = 'Q';
  dir.Write("d/FP.SNF", tampered);
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M142 D:\\FP.SNF / M40"}), BoxTexts());
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
  EXPECT_FALSE(ui.result_mode);

  // Stripped of its block where an authenticated one was used: older than
  // that one, refused.
  dir.Write("d/FP.SNF", made.substr(0, made.size() - FINGER_AUTH_SIZE));
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M173 D:\\FP.SNF / M40"}), BoxTexts());
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
  // Where none was, it opens with the note.
  RemoveSeenRecords();
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M143 D:\\FP.SNF / M42"}), BoxTexts());
  EXPECT_TRUE(ui.result_mode);
  EXPECT_NE(-1, LineOf("C:\\PROG.COM"));
}

// An accept into a database without a block keeps it without one and says
// so; it still opens with its note afterwards.
TEST_F(RunDriver, AnAcceptNeverSealsADatabaseWithoutABlock) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  const std::string made = dir.Read("d/FP.SNF");
  dir.Write("d/FP.SNF", made.substr(0, made.size() - FINGER_AUTH_SIZE));
  RemoveSeenRecords();
  dir.Write("c/PROG.COM", InfectAppend(program, false, 300, 11));
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  ui.selection = LineOf("C:\\PROG.COM");
  ASSERT_NE(-1, ui.selection);
  S2_OnCommand(IDC_RESULTS, 1);
  ui.boxes.clear();
  S2_OnCommand(IDC_UPDATE, 0);
  EXPECT_EQ((std::vector<std::string>{"M175 D:\\FP.SNF / M42"}), BoxTexts());
  S2_OnDestroy();
  const std::string after = dir.Read("d/FP.SNF");
  EXPECT_EQ(std::string("\x20\0\0\0\0\0", 6), after.substr(after.size() - 6))
      << "ends in the strong digests' end item, no block after it";
  EXPECT_EQ(0u, std::count_if(std::filesystem::directory_iterator(dir.Native("prog")),
                              std::filesystem::directory_iterator(),
                              [](const auto& e) { return e.path().extension() == ".SNG"; }))
      << "no record of a database nobody authenticated";
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M143 D:\\FP.SNF / M42"}), BoxTexts());
  EXPECT_EQ(-1, LineOf("C:\\PROG.COM"));
}

// An older authentic pair put back in place of the one last used is
// refused, whether of the same series (before an accept) or of an earlier
// create run; a new create run starts a series of its own.
TEST_F(RunDriver, AnOlderPairPutBackIsRefusedAndANewCreateStartsAFreshSeries) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  const std::string first_fp = dir.Read("d/FP.SNF"), first_rep = dir.Read("d/REP.SNR");
  dir.Write("c/PROG.COM", InfectAppend(program, false, 300, 11));
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  ui.selection = LineOf("C:\\PROG.COM");
  S2_OnCommand(IDC_RESULTS, 1);
  ui.boxes.clear();
  S2_OnCommand(IDC_UPDATE, 0);
  ASSERT_EQ((std::vector<std::string>{"M92 / M42"}), BoxTexts());
  S2_OnDestroy();
  const std::string accepted_fp = dir.Read("d/FP.SNF"), accepted_rep = dir.Read("d/REP.SNR");

  // The boxes a verify run of the pair shows; a refused run ends with code
  // 1 before its result list.
  auto verify = [&](const std::string& fp, const std::string& rep) {
    dir.Write("d/FP.SNF", fp);
    dir.Write("d/REP.SNR", rep);
    NewProcess();
    EXPECT_EQ(SUB_DONE, Run(kVerify));
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(boxes.empty(), ui.result_mode);
    EXPECT_EQ(boxes.empty() ? std::vector<int>{} : std::vector<int>{1}, ui.quit_codes);
    S2_OnDestroy();
    return boxes;
  };
  const std::vector<std::string> refused = {"M173 D:\\FP.SNF / M40"};
  EXPECT_EQ(refused, verify(first_fp, first_rep));
  // The one last used still opens, again and again.
  EXPECT_EQ(std::vector<std::string>{}, verify(accepted_fp, accepted_rep));
  EXPECT_EQ(std::vector<std::string>{}, verify(accepted_fp, accepted_rep));

  // A new create run: its series is the one last used now, the earlier
  // series' databases are older.
  NewProcess();
  ui.answers = {UI_IDYES};
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  const std::string second_fp = dir.Read("d/FP.SNF"), second_rep = dir.Read("d/REP.SNR");
  EXPECT_EQ(std::vector<std::string>{}, verify(second_fp, second_rep));
  EXPECT_EQ(refused, verify(accepted_fp, accepted_rep));
  EXPECT_EQ(refused, verify(first_fp, first_rep));
}

// A record that cannot be written (its name taken by a directory) is told
// once per run, naming it; the runs go on.
TEST_F(RunDriver, ARecordThatCannotBeWrittenIsToldAndTheRunGoesOn) {
  char record[260];
  ASSERT_EQ(1, FingerSeenPath("D:\\FP.SNF", record));
  std::filesystem::create_directories(std::string(record) + "/taken");
  const std::vector<std::string> told = {"M174 " + std::string(record) + " / M42"};
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_EQ(told, BoxTexts());
  EXPECT_TRUE(std::filesystem::exists(dir.Native("d/FP.SNF")));
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ(told, BoxTexts());
  EXPECT_TRUE(ui.result_mode);
}

// A pair made with /NOPSW in place of the owner's: refused when a password
// is given (the owner's run), by switch or by profile.
TEST_F(RunDriver, ANoPasswordPairIsRefusedWhenAPasswordIsGiven) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  std::filesystem::remove(dir.Native("d/FP.SNF"));
  std::filesystem::remove(dir.Native("d/REP.SNR"));
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run("/CREATE /NOPSW /D=C:\\ /SIGN=D:\\FP.SNF /RD=D:\\REP.SNR"));
  dir.Write("c/PROG.COM", InfectAppend(program, false, 300, 11));
  dir.Write("x.ini", "[sentrine]\nX=password1\n");
  for (const std::string& given : {kVerify, "/SIGN=D:\\FP.SNF /INI=\"" + dir.Native("x.ini") + "\""}) {
    SCOPED_TRACE(given);
    NewProcess();
    EXPECT_EQ(SUB_DONE, Run(given));
    EXPECT_EQ((std::vector<std::string>{"M171 D:\\FP.SNF / M40"}), BoxTexts());
    EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
    EXPECT_FALSE(ui.result_mode);
  }
  // Without a password it is used as a /NOPSW database is.
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run("/SIGN=D:\\FP.SNF"));
  EXPECT_TRUE(ui.result_mode);
  EXPECT_NE(-1, LineOf("C:\\PROG.COM"));
}

// REQUIREAUTH=1 in the profile: only a database authenticated under a
// password is used; one made with /NOPSW, or one without a block, is not.
TEST_F(RunDriver, TheProfileMayRequireAnAuthenticatedPasswordKeyedDatabase) {
  dir.Write("strict.ini", "[sentrine]\nREQUIREAUTH=1\n");
  const std::string strict = " /INI=\"" + dir.Native("strict.ini") + "\"";
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  const std::string made = dir.Read("d/FP.SNF");
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify + strict));
  EXPECT_EQ(std::vector<std::string>{}, BoxTexts());
  EXPECT_TRUE(ui.result_mode);

  const std::vector<std::string> refused = {"M172 D:\\FP.SNF / M40"};
  dir.Write("d/FP.SNF", made.substr(0, made.size() - FINGER_AUTH_SIZE));
  RemoveSeenRecords();
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify + strict));
  EXPECT_EQ(refused, BoxTexts());
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);

  std::filesystem::remove(dir.Native("d/FP.SNF"));
  std::filesystem::remove(dir.Native("d/REP.SNR"));
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run("/CREATE /NOPSW /D=C:\\ /SIGN=D:\\FP.SNF /RD=D:\\REP.SNR"));
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run("/SIGN=D:\\FP.SNF" + strict));
  EXPECT_EQ(refused, BoxTexts());
  EXPECT_FALSE(ui.result_mode);
}

#ifndef _WIN32
// Databases other users could replace are refused, naming the path: a
// database file they may write, or a directory they may write that is not
// sticky, the one the databases lie in or one above it.
TEST_F(RunDriver, DatabasesOtherUsersCouldReplaceAreRefused) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  namespace fs = std::filesystem;
  const fs::perms dir_mode = fs::status(dir.Native("d")).permissions();
  const fs::perms file_mode = fs::status(dir.Native("d/FP.SNF")).permissions();
  fs::create_directories(dir.Native("d/deeper/db"));
  struct Case {
    const char* what;
    std::string path;  // its mode is set, and the run names it
    fs::perms mode;
    std::string sign;  // the fingerprint database used
    bool refused;
  } cases[] = {
      {"a directory others may write", dir.Native("d"), fs::perms::all, "D:\\FP.SNF", true},
      {"a sticky one", dir.Native("d"), fs::perms::all | fs::perms::sticky_bit, "D:\\FP.SNF", false},
      {"a group-writable one", dir.Native("d"), dir_mode | fs::perms::group_write, "D:\\FP.SNF", false},
      {"the fingerprint database", dir.Native("d/FP.SNF"), file_mode | fs::perms::others_write, "D:\\FP.SNF",
       true},
      {"the repair database", dir.Native("d/REP.SNR"), file_mode | fs::perms::others_write, "D:\\FP.SNF",
       true},
      {"a directory above", dir.Native("d/deeper"), fs::perms::all, "D:\\DEEPER\\DB\\FP.SNF", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sign != "D:\\FP.SNF")
      fs::copy_file(dir.Native("d/FP.SNF"), dir.Native("d/deeper/db/FP.SNF"),
                    fs::copy_options::overwrite_existing);
    fs::permissions(c.path, c.mode);
    NewProcess();
    EXPECT_EQ(SUB_DONE, Run("/X=password1 /SIGN=" + c.sign + " /RD=D:\\REP.SNR"));
    if (c.refused) {
      EXPECT_EQ((std::vector<std::string>{"M170 " + c.path + " / M40"}), BoxTexts());
      EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
      EXPECT_FALSE(ui.result_mode);
    } else {
      EXPECT_TRUE(ui.result_mode);
    }
    S2_OnDestroy();
    fs::permissions(c.path, fs::is_directory(c.path) ? dir_mode : file_mode);
  }
  // A create run into such a place makes nothing.
  fs::permissions(dir.Native("d"), fs::perms::all);
  std::filesystem::remove(dir.Native("d/FP.SNF"));
  std::filesystem::remove(dir.Native("d/REP.SNR"));
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_EQ((std::vector<std::string>{"M170 " + dir.Native("d") + " / M40"}), BoxTexts());
  EXPECT_EQ((std::vector<int>{1}), ui.quit_codes);
  EXPECT_FALSE(fs::exists(dir.Native("d/FP.SNF")));
  fs::permissions(dir.Native("d"), dir_mode);
}
#endif

#ifndef _WIN32
// A database made with /NOSTRONG is noted once as checking contents by
// samples only. With strong digests, a program whose mode changed is listed
// under its own heading with both values; Repair gives its mode back.
TEST_F(RunDriver, ChangedAttributesHaveTheirLinesAndADatabaseWithoutDigestsIsNoted) {
  ASSERT_EQ(SUB_DONE, Run(kCreate + " /NOSTRONG"));
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ((std::vector<std::string>{"M176 D:\\FP.SNF / M42"}), BoxTexts());
  S2_OnDestroy();

  std::filesystem::remove(dir.Native("d/FP.SNF"));
  std::filesystem::remove(dir.Native("d/REP.SNR"));
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  const std::string native = dir.Native("c/PROG.COM");
  std::filesystem::permissions(native, std::filesystem::perms::set_uid, std::filesystem::perm_options::add);
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
  const int heading = LineOf("M177");
  ASSERT_GT(heading, 0) << ::testing::PrintToString(ui.list);
  ASSERT_LT(std::size_t(heading + 1), ui.list.size());
  const std::string line = ui.list[heading + 1];
  EXPECT_EQ(0u, line.find("C:\\PROG.COM  (attributes: mode 0"));
  EXPECT_NE(std::string::npos, line.find(", now mode 4"));
  ui.selection = heading + 1;
  S2_OnCommand(IDC_RESULTS, 1);
  EXPECT_TRUE(ui.enabled[IDC_REPAIR]);
  EXPECT_TRUE(ui.enabled[IDC_UPDATE]);
  ui.boxes.clear();
  S2_OnCommand(IDC_REPAIR, 0);
  EXPECT_EQ((std::vector<std::string>{"M73 / M42"}), BoxTexts());
  EXPECT_EQ(-1, LineOf(line));
  EXPECT_EQ(std::filesystem::perms::none,
            std::filesystem::status(native).permissions() & std::filesystem::perms::set_uid);
  S2_OnDestroy();

  // Changed again and accepted with Update: the next verify finds nothing.
  std::filesystem::permissions(native, std::filesystem::perms::set_uid, std::filesystem::perm_options::add);
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  ui.selection = LineOf("M177") + 1;
  ASSERT_GT(ui.selection, 1);
  S2_OnCommand(IDC_RESULTS, 1);
  ui.boxes.clear();
  S2_OnCommand(IDC_UPDATE, 0);
  EXPECT_EQ((std::vector<std::string>{"M92 / M42"}), BoxTexts());
  S2_OnDestroy();
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify));
  EXPECT_EQ(-1, LineOf("M177"));
  EXPECT_EQ((std::vector<std::string>{"M51", "M67", "M53", "M68", "M53"}), ui.list);
  S2_OnDestroy();
}
#endif

// No readable first hard disk (SENTRINE_DISKS unset here): the run says
// once, at its start, that the sectors are not checked, and the report's
// header says it again.
TEST_F(RunDriver, SectorsLeftOutForWantOfADiskAreTold) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  auto noted = [&]() {
    int n = 0;
    for (const std::string& c : ui.calls) n += c.find("M181 128") != std::string::npos;
    return n;
  };
  EXPECT_EQ(1, noted());
  NewProcess();
  ASSERT_EQ(SUB_DONE, Run(kVerify + " /REPORT=D:\\R.TXT"));
  EXPECT_EQ(1, noted());
  const std::string report = dir.Read("d/R.TXT");
  // On Windows the disks are the machine's own, which need the rights to
  // read them; on POSIX a mapping names them.
  const std::string said = SectorDrivesAreMapped() ? "M139 128" : "M180 128";
  EXPECT_NE(report.find("\r\n" + said + "\r\n"), std::string::npos) << report;
  EXPECT_LT(report.find(said), report.find("M22")) << "in the header";

  // With the disk there, nothing is said.
  S2_OnDestroy();
  WriteDiskImage(dir);
  SetDisks("0x80=" + dir.Native("disk.img"));
  NewProcess();
  std::filesystem::remove(dir.Native("d/FP.SNF"));
  std::filesystem::remove(dir.Native("d/REP.SNR"));
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  EXPECT_EQ(0, noted());
  SetDisks("");
}

namespace {

// What a run ended in the middle of an accept or a repair left is told at
// the next verify run, which finishes or removes it before checking.
TEST_F(RunDriver, TheVerifyRunTellsOfAnInterruptedAcceptAndRepair) {
  ASSERT_EQ(SUB_DONE, Run(kCreate));
  const std::string finger = dir.Read("d/FP.SNF");
  const std::string repair = dir.Read("d/REP.SNR");
  // A marker not written to its end: the accept renamed nothing yet.
  dir.Write("d/FP.SNF.ACCABC123", "ACCEPT\nR ");
  dir.Write("d/REP.SNR.OLDABC123", "");
  // A repair note, and the candidate it left beside the program.
  dir.Write("d/FP.SNF.RPRXYZ789", std::string("REPAIR\nC:\\PROG.COM") + '\0');
  dir.Write("c/PROG.COM.RRRQWE456", "half a program");
  NewProcess();
  EXPECT_EQ(SUB_DONE, Run(kVerify));
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].substr(0, 5), "#196 ");
  EXPECT_EQ(boxes[1].substr(0, 5), "#197 ");
  EXPECT_EQ(dir.Read("d/FP.SNF"), finger);
  EXPECT_EQ(dir.Read("d/REP.SNR"), repair);
  for (const char* left :
       {"d/FP.SNF.ACCABC123", "d/REP.SNR.OLDABC123", "d/FP.SNF.RPRXYZ789", "c/PROG.COM.RRRQWE456"})
    EXPECT_FALSE(std::filesystem::exists(dir.Native(left))) << left;
  EXPECT_TRUE(ui.result_mode);
}

}  // namespace
