// wdriver: drives WSENTR32.EXE as a user would, on the bundled sample in a
// scratch directory: starts it with switches, finds its window, reads the
// control texts, answers its message boxes and password dialog, selects
// result-list lines, presses Repair, Update and Exit, and checks exit codes,
// files and databases.
//
//   wdriver PROGRAM SCRATCH_DIR nt|win95 [--shots DIR] [SCENARIO...]
//
// Runs every scenario (or those named), prints PASS or FAIL for each and
// answers 0 when all passed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "examples/sample/sample_tree.h"
#include "tests/win32/layout_check.h"
#include "tests/win32/window_probe.h"

namespace fs = std::filesystem;

namespace {

// Control ids of the main window and the password dialog.
enum {
  // The last name belongs to the password dialog, the others to the main window. The main window's
  // layout table has a control 101 as well, so an id means something only together with its
  // window.
  TITLE1 = 100,
  CANCEL = 102,
  COUNTER1 = 103,
  COUNTER2 = 104,
  CURRENT = 105,
  REPAIR = 106,
  PROGRESS = 107,
  EXIT_BUTTON = 110,
  UPDATE = 111,
  RESULTS = 150,
  PASSWORD_FIELD = 101,
};
// Texts of the message file the scenarios expect.
const char kPasswordCaption[] = "Enter Password";
const char kTooShort[] = "The password must be at least 8 characters long.";
const char kStopQuestion[] = "Do you want to stop the run?";
const char kClose[] = "Close";
const char kWrongPassword[] = "The password is wrong or was not given. The files cannot be checked.";
const char kRepaired[] = "The file has been repaired.";
const char kSectorAgrees[] = "The sector and the fingerprint database agree again.";
const char kAccepted[] = "The change has been accepted into the databases.";
const char kPassword[] = "password1";
const char kStopped[] = "Stopped: only the files so far are recorded.";
// Every text the program puts into the one-line control 105 besides the
// names it shows (which it fits to 36 characters; the widest forms here).
const char* const kOneLineTexts[] = {
    "The fingerprint database is complete.",  kStopped,
    "The databases could not be made.",       "System sectors of drive 128 not checked.",
    "Boot sector taken at its block number.", "C:\\PROGRAMS AND TOO...\\INSTALLER.EXE",
    "C:\\WINDOWS\\...\\SCSIPORT.PDR",         "C:\\...\\SETUPWIZARDFORNEWPROGRAMS.EXE",
};

// main fills these from the command line before the first scenario; Sample, Run and Shot read
// them.
std::string program, scratch, kind, shots;
// What went wrong in the current scenario. main empties it before each one and passes a scenario
// only if it is still empty, so a note fails the scenario even when its function answers true.
std::vector<std::string> notes;

// Hands ok back so that calls can be chained. Scenarios write "Check(...) && ok" with the call on
// the left, because "ok && Check(...)" would skip the later checks after the first failure.
bool Check(bool ok, const std::string& what) {
  if (!ok) notes.push_back(what);
  return ok;
}

// One run of the program.
class Run {
 public:
  // second: another instance is meant to be running.
  explicit Run(const std::string& args, bool second = false) {
    // A window of an earlier run that has not quite gone would make this
    // start a second instance.
    if (!second && !WaitUntil([] { return FindWindowA("S2MAIN", nullptr) == nullptr; }, 10000))
      notes.push_back("a window of an earlier run is still there");
    // The quotes keep a program path with spaces together as the first argument.
    std::string line = "\"" + program + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // CreateProcessA takes the command line through a non-const pointer, so it gets a writable
    // copy with its own terminating zero.
    std::vector<char> text(line.begin(), line.end());
    text.push_back(0);
    started_ =
        CreateProcessA(program.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
    if (!started_) notes.push_back("cannot start " + line);
  }
  ~Run() {
    if (!started_) return;
    // A scenario that returns early leaves its program running. It is ended here, or its window
    // would be in the way of the next run; the second wait lets it go before the handles are
    // closed.
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(pi_.hProcess, 99);
      WaitForSingleObject(pi_.hProcess, 10000);
    }
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  // 0 when the program could not be started, as pi_ starts out zeroed.
  DWORD pid() const { return pi_.dwProcessId; }
  // The main window, once it exists.
  HWND Main(int timeout_ms = 20000) {
    // The handle is kept once found, so later calls answer at once. On a timeout it stays null and
    // the next call looks again.
    if (!main_)
      WaitUntil(
          [&] {
            std::vector<HWND> w = WindowsOf(pid(), "S2MAIN");
            main_ = w.empty() ? nullptr : w[0];
            return main_ != nullptr;
          },
          timeout_ms);
    return main_;
  }
  // The exit code; -1 when the program did not end in time.
  int Wait(int timeout_ms = 30000) {
    if (!started_ || WaitForSingleObject(pi_.hProcess, DWORD(timeout_ms)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return int(code);
  }
  // A timeout of zero asks without waiting, so this can be used inside a WaitUntil condition.
  bool Ended() { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }

 private:
  PROCESS_INFORMATION pi_ = {};
  bool started_ = false;
  HWND main_ = nullptr;
};

// The sample in a directory of its own: the drive tree, a directory for the
// databases and the disk image.
struct Sample {
  std::string dir;
  // The kind is part of the directory name, so runs for nt and win95 can share one scratch
  // directory.
  explicit Sample(const std::string& name) : dir(scratch + "\\" + kind + "-" + name) {
    // With an error code the file functions do not throw, and a directory that is not there yet is
    // no problem.
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir + "\\db", ec);
    WriteSample(dir);
    // The kit's sector-access library reads the first hard disk from the
    // sample's image (the Windows 95 kind; the NT kind opens the device).
    std::string disks = "0x80=" + dir + "\\disk.img";
    // Set in the driver's own environment, which a program started later inherits. A Sample must
    // therefore be made before the Run that uses it, and the latest Sample decides which image is
    // read.
    SetEnvironmentVariableA("RWABS32_DISKS", disks.c_str());
  }
  std::string C() const { return dir + "\\c\\"; }
  std::string Db(const char* name) const { return dir + "\\db\\" + name; }
  // The switches every run of the sample takes.
  std::string Args(const std::string& more) const {
    std::string args = "/SIGN=" + Db("FINGERP.SNF") + " /RD=" + Db("GENREP.SNR");
    return args + " " + more;
  }
  std::string CreateArgs(const std::string& more = "") const {
    return Args("/CREATE /D=" + C() + " " + more);
  }
  bool Exists(const char* name) const { return fs::exists(Db(name)); }
  std::string Bytes(const std::string& rel) const {
    std::string b;
    ReadBytes(C() + rel, &b);
    return b;
  }
};

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// The lines of the group under heading (up to the next heading: headings
// end in ":", paths never do).
std::vector<std::string> Group(const std::vector<std::string>& lines, const std::string& heading) {
  // Each heading switches collecting on or off. For "Deleted files:", "A", "New files:", "B" the
  // group "Deleted files:" is just "A". A heading that is absent gives an empty group, the same as
  // one without lines.
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : lines) {
    bool is_heading = !l.empty() && l.back() == ':';
    if (is_heading) {
      in = l == heading;
      continue;
    }
    if (in) out.push_back(l);
  }
  return out;
}

int IndexOf(const std::vector<std::string>& lines, const std::string& part) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(part) != std::string::npos) return int(i);
  // -1 stands for no match, since 0 is a valid line.
  return -1;
}

// The program's top-level windows, for failure notes.
std::string Describe(DWORD pid) {
  std::string out;
  for (HWND w : WindowsOf(pid, nullptr)) {
    char cls[64] = {0};
    GetClassNameA(w, cls, sizeof cls);
    out += std::string(" [") + cls + " '" + WindowText(w) + "'" + (IsWindowVisible(w) ? " visible" : "") +
           (IsWindowEnabled(w) ? " enabled" : "") + "]";
  }
  return out;
}

void Shot(HWND window, const char* name) {
  // Without --shots no pictures are taken, and the scenarios can call this freely.
  if (shots.empty() || !window) return;
  Sleep(300);  // let it paint
  std::string path = shots + "\\" + kind + "-" + name + ".bmp";
  if (!SaveWindowPicture(window, path)) notes.push_back(std::string("no picture ") + path);
}

// Waits for the password dialog of run and answers it with password; with
// a short password first, the "ERROR" box is checked and answered.
bool AnswerPassword(Run& run, const std::string& password, bool short_first) {
  HWND dlg = nullptr;
  // The condition stores what it finds, so after a timeout dlg is still null and the check below
  // reports it.
  WaitUntil([&] { return (dlg = FindDialog(run.pid(), PASSWORD_FIELD)) != nullptr; });
  if (!Check(dlg != nullptr, "no password dialog")) return false;
  if (!Check(WindowText(dlg) == kPasswordCaption, "password dialog caption: " + WindowText(dlg)))
    return false;
  if (!Check(GetWindowLongA(GetDlgItem(dlg, PASSWORD_FIELD), GWL_STYLE) & ES_PASSWORD,
             "the field is not masked"))
    return false;
  if (short_first) {
    // Five characters, below the minimum of 8.
    SetControlText(dlg, PASSWORD_FIELD, "short");
    Press(dlg, IDOK);
    Box box = WaitForBox(run.pid());
    if (!Check(box.window && box.caption == "ERROR" && box.text == kTooShort,
               "short password: box '" + box.caption + "' / '" + box.text + "'"))
      return false;
    Press(box.window, IDOK);
    // The box has to be gone before going on, or a later search for a box could find this one
    // again.
    WaitUntil([&] { return !IsWindow(box.window); });
    if (!Check(IsWindow(dlg), "the password dialog closed after a short password")) return false;
  }
  SetControlText(dlg, PASSWORD_FIELD, password);
  Press(dlg, IDOK);
  // Success means that the dialog closed, not that the password was right: that shows in what the
  // run does next.
  return Check(WaitUntil([&] { return !IsWindow(dlg); }), "the password dialog stays");
}

// Waits until a create run has finished: button 102 says "Close".
bool WaitCreateDone(Run& run, HWND main) {
  // All three are asked for, as the same button serves as Cancel during the run. A program that
  // has ended stops the wait early, instead of using up the whole minute, and then fails the check
  // below.
  bool done = WaitUntil(
      [&] {
        return run.Ended() || (ControlText(main, CANCEL) == kClose && ControlEnabled(main, CANCEL) &&
                               ControlVisible(main, CANCEL));
      },
      60000);
  return Check(done && !run.Ended(), "the create run did not end with Close");
}

bool WaitResultMode(Run& run, HWND main) {
  // The list control exists from the start but is hidden; its becoming visible marks the end of
  // the check.
  bool shown = WaitUntil([&] { return run.Ended() || ControlVisible(main, RESULTS); }, 60000);
  return Check(shown && !run.Ended(), "no result list");
}

// Closes a finished create run; 1 when it ended with code 0 and made both
// databases.
bool CloseCreated(Run& run, HWND main, const Sample& s) {
  // The same control id as Cancel, so this must not be called before WaitCreateDone has seen its
  // text change to "Close".
  Press(main, CANCEL);
  int code = run.Wait();
  return Check(code == 0, "create exit code " + std::to_string(code)) &&
         Check(s.Exists("FINGERP.SNF") && s.Exists("GENREP.SNR"), "databases missing after create");
}

// A create run with the given password, closed with Close; 1 when it ended
// with code 0 and made both databases.
bool CreateWith(const Sample& s, const std::string& more = "") {
  // With "/X=" no password dialog comes up, so nothing has to be answered on the way. On an early
  // return the destructor of run ends the program.
  Run run(s.CreateArgs(std::string("/X=") + kPassword + " " + more));
  HWND main = run.Main();
  if (!Check(main != nullptr, "no main window")) return false;
  if (!WaitCreateDone(run, main)) return false;
  return CloseCreated(run, main, s);
}

// ---- scenarios ---------------------------------------------------------------

bool CreateWithPasswordDialog() {
  Sample s("create");
  Run run(s.CreateArgs());
  HWND main = run.Main();
  if (!Check(main != nullptr, "no main window")) return false;
  HWND dlg = nullptr;
  WaitUntil([&] { return (dlg = FindDialog(run.pid(), PASSWORD_FIELD)) != nullptr; });
  // While the dialog waits for its answer the run cannot go on, so the main window can be examined
  // in its starting state. If there is no dialog, AnswerPassword below reports it.
  if (dlg) {
    // The results of these checks are dropped on purpose of going on with the scenario; a failed
    // one still counts through its note.
    Check(!ControlVisible(main, RESULTS) && !ControlEnabled(main, RESULTS), "the list is shown at the start");
    Check(!ControlVisible(main, EXIT_BUTTON) && !ControlEnabled(main, EXIT_BUTTON),
          "Exit is shown at the start");
    Check(!ControlEnabled(main, PROGRESS), "the progress bar is enabled");
    Check(ControlText(main, TITLE1).find("Sentrine II Integrity Checker") == 0,
          "title: " + ControlText(main, TITLE1));
    Check(WindowText(main) == "Sentrine II", "caption: " + WindowText(main));
    Shot(main, "create");
    Shot(dlg, "password");
  }
  // The short password is tried first, so this also covers the dialog staying open after a
  // refusal.
  if (!AnswerPassword(run, kPassword, true)) return false;
  if (!WaitCreateDone(run, main)) return false;
  Check(ControlText(main, CURRENT) == "The fingerprint database is complete.",
        "end text: " + ControlText(main, CURRENT));
  // A lower bound, not the exact number, is asked for. atoi turns a counter without digits into 0,
  // which fails here.
  Check(std::atoi(ControlText(main, COUNTER1).c_str()) >= 6, "files counted: " + ControlText(main, COUNTER1));
  Shot(main, "created");
  return CloseCreated(run, main, s);
}

// Both dialogs, as they come up at the start of a create run, against
// their layout tables.
bool Layout() {
  Sample s("layout");
  Run run(s.CreateArgs());
  HWND main = run.Main();
  if (!Check(main != nullptr, "no main window")) return false;
  HWND dlg = nullptr;
  WaitUntil([&] { return (dlg = FindDialog(run.pid(), PASSWORD_FIELD)) != nullptr; });
  if (!Check(dlg != nullptr, "no password dialog")) return false;
  std::vector<std::string> failures;
  bool ok = CheckLayout(main, MainWindowRows(), DialogBaseUnits("Helv", 8), &failures);
  BaseUnits u = DialogBaseUnits("helv", 8);
  ok = CheckLayout(dlg, PasswordDialogRows(), u, &failures) && ok;
  RECT c;
  GetClientRect(dlg, &c);
  ok = Check(std::abs(int(c.right) - MulDiv(129, u.x, 4)) <= 1 &&
                 std::abs(int(c.bottom) - MulDiv(57, u.y, 8)) <= 1,
             "password dialog client " + std::to_string(c.right) + "x" + std::to_string(c.bottom)) &&
       ok;
  for (const std::string& f : failures) notes.push_back(f);
  // The one-line texts fit the current-item control, none wraps.
  RECT line;
  GetClientRect(GetDlgItem(main, CURRENT), &line);
  for (const char* text : kOneLineTexts)
    ok = Check(TextWidth("Helv", 8, text) <= line.right,
               std::string("does not fit control 105 (") + std::to_string(TextWidth("Helv", 8, text)) +
                   " > " + std::to_string(line.right) + " pixels): " + text) &&
         ok;
  Press(dlg, IDCANCEL);
  return Check(run.Wait() == 0, "exit code after Cancel") && ok;
}

// The result list after Infect, with the verify run still open.
struct InfectedVerify {
  Sample s;
  // A pointer, because the verify run can start only after the databases are made and the sample
  // is infected. It stays null when Start fails before that.
  Run* run = nullptr;
  HWND main = nullptr;
  std::vector<std::string> lines;
  explicit InfectedVerify(const char* name) : s(name) {}
  // Deleting the run ends a program that is still open, while the sample's members still exist.
  ~InfectedVerify() { delete run; }
  bool Start(const std::string& more = "") {
    // The order is fixed: the databases must describe the unchanged sample, so the infection comes
    // after the create run has ended and before the verify run starts.
    if (!CreateWith(s)) return false;
    if (!Check(Infect(s.dir) == 1, "cannot infect the sample")) return false;
    run = new Run(s.Args(std::string("/X=") + kPassword + " " + more));
    main = run->Main();
    if (!Check(main != nullptr, "no main window") || !WaitResultMode(*run, main)) return false;
    // A copy of the list as it first came up. Repairs and updates change the list, so Operate
    // reads it afresh.
    lines = ListLines(main, RESULTS);
    return true;
  }
};

bool VerifyWithFindings() {
  InfectedVerify v("verify");
  if (!v.Start()) return false;
  const std::vector<std::string>& l = v.lines;
  // The whole list goes into the failure notes, as a line missing in one group may have turned up
  // in another.
  std::string all;
  for (const std::string& x : l) all += "  " + x + "\n";
  std::vector<std::string> repairable = Group(l, "Changed files that can be repaired:");
  bool ok = Check(repairable.size() == 2 && Contains(repairable, "\\DOS\\HELLO.COM") &&
                      Contains(repairable, "\\DOS\\COUNT.COM"),
                  "repairable group\n" + all);
  std::vector<std::string> other = Group(l, "Changed files that cannot be repaired:");
  ok = Check(other.size() == 1 && Contains(other, "\\GAMES\\QUIZ.EXE"), "non-repairable group\n" + all) && ok;
  other = Group(l, "Deleted files:");
  ok = Check(other.size() == 1 && Contains(other, "\\TOOLS\\OLDTOOL.COM"), "deleted group\n" + all) && ok;
  other = Group(l, "Hidden companion files:");
  ok = Check(other.size() == 1 && Contains(other, "\\GAMES\\MAZE."), "companion group\n" + all) && ok;
  other = Group(l, "New files:");
  ok = Check(Contains(other, "\\TOOLS\\NEWTOOL.EXE") && Contains(other, "\\GAMES\\MAZE.COM"),
             "new group\n" + all) &&
       ok;
  other = Group(l, "Changed system sectors:");
  // The changed sector is in the disk image, which only the Windows 95 kind reads, so the other
  // kind must show no sector at all.
  if (kind == "win95")
    ok = Check(other.size() == 1 && Contains(other, "Drive 128"), "no changed sector\n" + all) && ok;
  else
    ok = Check(other.empty(), "a changed sector on the NT kind\n" + all) && ok;
  ok = Check(ControlVisible(v.main, EXIT_BUTTON) && ControlEnabled(v.main, EXIT_BUTTON), "no Exit") && ok;
  // No line has been selected by the driver yet, so there is nothing for the two buttons to work
  // on.
  ok = Check(!ControlEnabled(v.main, REPAIR) && !ControlEnabled(v.main, UPDATE), "Repair/Update enabled") &&
       ok;
  // Asks whether the control exists, which is more than its being hidden.
  ok = Check(!GetDlgItem(v.main, PROGRESS), "the progress bar is still there") && ok;
  // The long paths can be scrolled to.
  RECT lr;
  GetClientRect(GetDlgItem(v.main, RESULTS), &lr);
  // Sideways scrolling works when the extent set for the list is wider than its client area.
  ok = Check(SendMessageW(GetDlgItem(v.main, RESULTS), LB_GETHORIZONTALEXTENT, 0, 0) > lr.right,
             "the list does not scroll sideways") &&
       ok;
  ok = Check(!ControlVisible(v.main, CANCEL), "Cancel still shown") && ok;
  ok = Check(GetWindowLongA(v.main, GWL_STYLE) & WS_THICKFRAME, "not resizable") && ok;
  Shot(v.main, "results");
  Press(v.main, EXIT_BUTTON);
  // The windowed program is expected to end with 0 although findings are left; the terminal tests
  // expect 3 in that case.
  int code = v.run->Wait();
  return Check(code == 0, "exit code " + std::to_string(code)) && ok;
}

// Selects the line holding part, presses button and answers the box that
// says how it went; answers the box text.
std::string Operate(InfectedVerify& v, const std::string& part, int button) {
  // Looked up anew each time, because lines that were dealt with disappear and the ones after them
  // move up. The empty answers on failure match none of the expected texts, so the caller's
  // comparison fails as well.
  int i = IndexOf(ListLines(v.main, RESULTS), part);
  if (!Check(i >= 0, "no line " + part)) return "";
  SelectLine(v.main, RESULTS, i);
  // The program enables the button in answer to the selection, which may take a moment.
  if (!Check(WaitUntil([&] { return ControlEnabled(v.main, button); }, 10000),
             "button not enabled for " + part))
    return "";
  Press(v.main, button);
  Box box = WaitForBox(v.run->pid(), 30000);
  if (!Check(box.window != nullptr, "no answer box for " + part + "; windows:" + Describe(v.run->pid())))
    return "";
  Press(box.window, IDOK);
  WaitUntil([&] { return !IsWindow(box.window); });
  // A line that was dealt with must be gone. It may stay only when the box says that something
  // could not be done.
  Check(IndexOf(ListLines(v.main, RESULTS), part) < 0 || box.text.find("could not") != std::string::npos,
        "line stays after " + part);
  return box.text;
}

bool RepairChangedFiles() {
  // The sample's original contents, against which the repaired files are compared at the end.
  std::vector<SampleFile> files = SampleFiles();
  InfectedVerify v("repair");
  if (!v.Start()) return false;
  if (kind == "nt") {
    // Repairs are made on the Windows 95 kind only: here the button stays
    // disabled for a repairable line.
    int i = IndexOf(v.lines, "HELLO.COM");
    if (!Check(i >= 0, "no line HELLO.COM")) return false;
    SelectLine(v.main, RESULTS, i);
    // Update becoming enabled shows that the selection has been handled. Without this wait, a
    // disabled Repair could just mean that the program had not got to it yet.
    bool ok = Check(WaitUntil([&] { return ControlEnabled(v.main, UPDATE); }, 10000), "Update not enabled");
    ok = Check(!ControlEnabled(v.main, REPAIR), "Repair enabled on the NT kind") && ok;
    Press(v.main, EXIT_BUTTON);
    return Check(v.run->Wait() == 0, "exit code") && ok;
  }
  bool ok = Check(Operate(v, "HELLO.COM", REPAIR) == kRepaired, "HELLO.COM not repaired");
  ok = Check(Operate(v, "COUNT.COM", REPAIR) == kRepaired, "COUNT.COM not repaired") && ok;
  if (kind == "win95") ok = Check(Operate(v, "Drive ", REPAIR) == kSectorAgrees, "sector not repaired") && ok;
  Press(v.main, EXIT_BUTTON);
  ok = Check(v.run->Wait() == 0, "exit code") && ok;
  // Compared after the program has ended, and byte for byte: the message that a file was repaired
  // is not taken as proof.
  for (const SampleFile& f : files)
    if (f.path == "DOS/HELLO.COM" || f.path == "DOS/COUNT.COM")
      ok = Check(v.s.Bytes(f.path) == f.bytes, f.path + " differs from the original after repair") && ok;
  return ok;
}

bool UpdateEachKind() {
  InfectedVerify v("update");
  if (!v.Start()) return false;
  bool ok = true;
  // One line of each group: not repairable, deleted, hidden companion, new,
  // repairable.
  for (const char* part : {"QUIZ.EXE", "OLDTOOL.COM", "MAZE.EXE", "NEWTOOL.EXE", "HELLO.COM"})
    ok = Check(Operate(v, part, UPDATE) == kAccepted, std::string("update of ") + part) && ok;
  if (kind == "win95") ok = Check(Operate(v, "Drive ", UPDATE) == kSectorAgrees, "sector update") && ok;
  Press(v.main, EXIT_BUTTON);
  ok = Check(v.run->Wait() == 0, "exit code") && ok;
  // What was accepted is no longer a finding.
  Run again(v.s.Args(std::string("/X=") + kPassword));
  HWND main = again.Main();
  // COUNT.COM was left out above, so there is still a finding and the result list has to come up
  // again.
  if (!Check(main && WaitResultMode(again, main), "no second result list")) return false;
  std::vector<std::string> l = ListLines(main, RESULTS);
  for (const char* part : {"QUIZ.EXE", "OLDTOOL.COM", "MAZE.EXE", "NEWTOOL.EXE", "HELLO.COM"})
    ok = Check(!Contains(l, part), std::string("still a finding: ") + part) && ok;
  // Guards against an update that accepts more than the selected line, and shows that the second
  // run did check the files.
  ok = Check(Contains(l, "COUNT.COM"), "COUNT.COM was not left alone") && ok;
  Press(main, EXIT_BUTTON);
  return Check(again.Wait() == 0, "exit code") && ok;
}

bool UnknownSwitchCancel() {
  Sample s("unknown");
  Run run(s.CreateArgs(std::string("/X=") + kPassword + " /BOGUS"));
  // The password is given with "/X=", so the question about the switch is the one box to expect.
  Box box = WaitForBox(run.pid());
  if (!Check(box.window != nullptr, "no question")) return false;
  bool ok = Check(box.caption.find("Unknown switches") == 0, "caption " + box.caption);
  ok = Check(box.text.find("BOGUS") != std::string::npos, "text " + box.text) && ok;
  Press(box.window, IDCANCEL);
  int code = run.Wait();
  ok = Check(code == 0, "exit code " + std::to_string(code)) && ok;
  // Cancel must take effect before the create run writes anything.
  return Check(!s.Exists("FINGERP.SNF"), "a database was made") && ok;
}

bool WrongPassword() {
  Sample s("wrong");
  if (!CreateWith(s)) return false;
  Run run(s.Args("/X=notthepassword"));
  Box box = WaitForBox(run.pid());
  bool ok = Check(box.window && box.text == kWrongPassword, "box " + box.text);
  // Without a box nothing is pressed, and the wait below then reports -1 or whatever the program
  // ended with.
  if (box.window) Press(box.window, IDOK);
  int code = run.Wait();
  // A refused password ends with 1, unlike the runs cancelled by the user, which end with 0.
  return Check(code == 1, "exit code " + std::to_string(code)) && ok;
}

bool SecondInstance() {
  Sample s("second");
  Run first(s.CreateArgs());  // waits in the password dialog
  if (!Check(first.Main() != nullptr, "no first window")) return false;
  // The dialog shows that the first instance is fully up before the second one is started.
  WaitUntil([&] { return FindDialog(first.pid(), PASSWORD_FIELD) != nullptr; });
  // true skips the wait for earlier windows to go; the first window is meant to stay, so that wait
  // would last its 10 seconds and leave a note.
  Run second(s.CreateArgs(), true);
  // Nothing is pressed in the second instance: it has to end by itself.
  int code = second.Wait();
  bool ok = Check(code == 0, "second exit code " + std::to_string(code));
  // Starting a second instance must not disturb the first, which is still waiting for its
  // password.
  ok = Check(!first.Ended(), "the first instance ended") && ok;
  HWND dlg = FindDialog(first.pid(), PASSWORD_FIELD);
  if (dlg) Press(dlg, IDCANCEL);
  code = first.Wait();
  ok = Check(code == 0, "first exit code " + std::to_string(code)) && ok;
  return Check(!s.Exists("FINGERP.SNF"), "cancelled create made a database") && ok;
}

bool StopDuringWalk() {
  Sample s("stop");
  // Enough files that the walk is still going when the questions come.
  for (int i = 0; i < 4000; ++i)
    WriteBytes(s.C() + "MANY\\F" + std::to_string(i) + ".COM", std::string(200, char(0x90)) + "\xC3");
  Run run(s.CreateArgs(std::string("/X=") + kPassword));
  HWND main = run.Main();
  if (!Check(main != nullptr, "no main window")) return false;
  WaitUntil([&] { return std::atoi(ControlText(main, COUNTER1).c_str()) > 0 || run.Ended(); });
  Shot(main, "walk");
  Press(main, CANCEL);
  Box box = WaitForBox(run.pid());
  if (!Check(box.window && box.text == kStopQuestion, "no stop question: " + box.text)) return false;
  Press(box.window, IDNO);
  WaitUntil([&] { return !IsWindow(box.window); });
  int before = std::atoi(ControlText(main, COUNTER1).c_str());
  bool ok = Check(
      WaitUntil([&] { return std::atoi(ControlText(main, COUNTER1).c_str()) > before || run.Ended(); }) &&
          !run.Ended(),
      "the walk did not go on after No");
  Press(main, CANCEL);
  box = WaitForBox(run.pid());
  if (!Check(box.window && box.text == kStopQuestion, "no second stop question")) return false;
  Press(box.window, IDYES);
  ok = WaitCreateDone(run, main) && ok;
  int counted = std::atoi(ControlText(main, COUNTER1).c_str());
  ok = Check(counted < 4000, "the walk was not stopped: " + std::to_string(counted)) && ok;
  ok = Check(ControlText(main, CURRENT) == kStopped, "end text: " + ControlText(main, CURRENT)) && ok;
  // A close request now really closes.
  PostMessageA(main, WM_CLOSE, 0, 0);
  int code = run.Wait();
  return Check(code == 0, "exit code " + std::to_string(code)) && ok;
}

bool CloseRequestDuringWalk() {
  Sample s("close");
  for (int i = 0; i < 4000; ++i)
    WriteBytes(s.C() + "MANY\\F" + std::to_string(i) + ".COM", std::string(200, char(0x90)) + "\xC3");
  Run run(s.CreateArgs(std::string("/X=") + kPassword));
  HWND main = run.Main();
  if (!Check(main != nullptr, "no main window")) return false;
  WaitUntil([&] { return std::atoi(ControlText(main, COUNTER1).c_str()) > 0 || run.Ended(); });
  // The first close request only stops the run; the window stays.
  PostMessageA(main, WM_CLOSE, 0, 0);
  // This passes only while the program is still running, so it also proves that the first close
  // request did not end it.
  bool ok = WaitCreateDone(run, main);
  ok = Check(std::atoi(ControlText(main, COUNTER1).c_str()) < 4000, "the walk was not stopped") && ok;
  // The run is over by now, so the second request finds nothing to stop and closes the window.
  PostMessageA(main, WM_CLOSE, 0, 0);
  int code = run.Wait();
  return Check(code == 0, "exit code " + std::to_string(code)) && ok;
}

bool NothingChangedLfs() {
  Sample s("lfs");
  if (!CreateWith(s)) return false;
  Run run(s.Args(std::string("/X=") + kPassword + " /!LFS"));
  // No button is pressed: if the program stayed open with its result list, the wait would time out
  // and give -1.
  int code = run.Wait();
  return Check(code == 0, "exit code " + std::to_string(code));
}

// The window's client rectangle and a control's rectangle in it.
RECT ClientOf(HWND main) {
  RECT r;
  GetClientRect(main, &r);
  return r;
}
RECT ControlRect(HWND main, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(main, id), &r);
  // A RECT is two points, so both corners are turned from screen into client coordinates in one
  // call.
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The result list and its buttons follow the window's size.
bool ResultLayoutFollows(HWND main) {
  // The window may still be handling its size change.
  WaitUntil(
      [&] {
        // The width alone tells when the new layout is in place; a timeout is not reported here,
        // as the checks below measure again.
        RECT c = ClientOf(main), list = ControlRect(main, RESULTS);
        return list.right - list.left == c.right - 6;
      },
      5000);
  RECT c = ClientOf(main);
  int width = c.right, height = c.bottom;
  RECT list = ControlRect(main, RESULTS);
  // The list leaves 6 pixels of the width and 35 of the height: in a client area of 400 by 300 it
  // is 394 by 265.
  bool ok =
      Check(list.right - list.left == width - 6 && list.bottom - list.top == height - 35,
            "list " + std::to_string(list.right - list.left) + "x" + std::to_string(list.bottom - list.top) +
                " in a client of " + std::to_string(width) + "x" + std::to_string(height));
  RECT exit = ControlRect(main, EXIT_BUTTON), repair = ControlRect(main, REPAIR),
       update = ControlRect(main, UPDATE);
  int w = exit.right - exit.left;
  ok = Check(exit.top == height - 25 && repair.top == height - 25 && update.top == height - 25,
             "buttons not on the line") &&
       ok;
  // Repair is in the middle, Exit to its left and Update to its right, with gaps of 5 pixels. In a
  // width of 400 with buttons of 80, the left edges are at 75, 160 and 245.
  ok = Check(exit.left == (width - w) / 2 - w - 5 && repair.left == (width - w) / 2 &&
                 update.left == (width - w) / 2 + w + 5,
             "buttons not centred") &&
       ok;
  return ok;
}

bool ShowStates() {
  Sample s("show");
  bool ok = true;
  {
    // "/show=min" and "/nocancel": minimized, and no Cancel during the run.
    Run run(s.CreateArgs("/show=MIN /NOCANCEL"));
    HWND main = run.Main();
    if (!Check(main != nullptr, "no main window")) return false;
    WaitUntil([&] { return FindDialog(run.pid(), PASSWORD_FIELD) != nullptr; });
    ok = Check(IsIconic(main) != 0, "/show=min: not minimized") && ok;
    ok = Check(!ControlVisible(main, CANCEL) && !ControlEnabled(main, CANCEL), "/nocancel: Cancel shown") &&
         ok;
    if (HWND dlg = FindDialog(run.pid(), PASSWORD_FIELD)) Press(dlg, IDCANCEL);
    ok = Check(run.Wait() == 0, "exit code after Cancel") && ok;
  }
  {
    Run run(s.CreateArgs("/show=minnoactive"));
    HWND main = run.Main();
    if (!Check(main != nullptr, "no main window")) return false;
    WaitUntil([&] { return FindDialog(run.pid(), PASSWORD_FIELD) != nullptr; });
    ok = Check(IsIconic(main) != 0, "/show=minnoactive: not minimized") && ok;
    if (HWND dlg = FindDialog(run.pid(), PASSWORD_FIELD)) Press(dlg, IDCANCEL);
    ok = Check(run.Wait() == 0, "exit code after Cancel") && ok;
  }
  {
    // "/show=hide": the whole create runs without a visible window and
    // ends by itself, as Close would end it.
    Run run(s.CreateArgs(std::string("/show=hide /X=") + kPassword));
    HWND main = run.Main();
    if (!Check(main != nullptr, "no main window")) return false;
    ok = Check(!IsWindowVisible(main), "/show=hide: visible") && ok;
    const int code = run.Wait(60000);
    ok = Check(code == 0, "/show=hide: exit code " + std::to_string(code)) && ok;
    ok = Check(s.Exists("FINGERP.SNF") && s.Exists("GENREP.SNR"), "/show=hide: databases missing") && ok;
  }
  if (!Check(Infect(s.dir) == 1, "cannot infect")) return false;
  {
    // "/show=max": the result window is maximized, and its list and buttons
    // follow its size; so they do when it is made larger by hand.
    Run run(s.Args(std::string("/show=max /X=") + kPassword));
    HWND main = run.Main();
    if (!Check(main != nullptr, "no main window") || !WaitResultMode(run, main)) return false;
    ok = Check(WaitUntil([&] { return IsZoomed(main) != 0; }, 5000), "/show=max: not maximized") && ok;
    ok = ResultLayoutFollows(main) && ok;
    ShowWindow(main, SW_RESTORE);
    SetWindowPos(main, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOMOVE);
    WaitUntil([&] { return ClientOf(main).right > 400; }, 5000);
    ok = ResultLayoutFollows(main) && ok;
    Press(main, EXIT_BUTTON);
    ok = Check(run.Wait() == 0, "exit code") && ok;
  }
  return ok;
}

// The program file's own resources: the icon "S2MAIN" in 32x32 and 16x16
// with 16 colours, and the version record.
bool Resources() {
  bool ok = true;
  // Opened as data, the file's resources can be read without running any of its code.
  HMODULE exe = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!Check(exe != nullptr, "cannot open the program file")) return false;
  HRSRC group = FindResourceA(exe, "S2MAIN", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  if (Check(group != nullptr, "no icon S2MAIN")) {
    // GRPICONDIR: reserved, type, count, then 14-byte entries.
    const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(exe, group)));
    // The count is a 16-bit number with the low byte first, at offset 4.
    int count = dir[4] | (dir[5] << 8);
    bool big = false, small = false;
    for (int i = 0; i < count; ++i) {
      // The header takes 6 bytes, so the second entry starts at 6 + 14 = 20. Its first three bytes
      // are width, height and number of colours.
      const BYTE* e = dir + 6 + 14 * i;
      if (e[2] != 16) ok = Check(false, "an icon image without 16 colours");
      if (e[0] == 32 && e[1] == 32) big = true;
      if (e[0] == 16 && e[1] == 16) small = true;
    }
    // Exactly two images and both sizes seen means one of each.
    ok = Check(count == 2 && big && small, "icon images: " + std::to_string(count)) && ok;
  }
  FreeLibrary(exe);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
  std::vector<char> info(size ? size : 1);
  char* value = nullptr;
  UINT length = 0;
  // The order matters: each call needs the one before it, and value is set only when the query
  // succeeds. It points into info, which has to stay alive until the comparison. 040904E4 is US
  // English with code page 1252.
  ok = Check(size && GetFileVersionInfoA(program.c_str(), 0, size, info.data()) &&
                 VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\OriginalFilename",
                                reinterpret_cast<void**>(&value), &length) &&
                 std::string(value) == "WSENTR32.EXE",
             "no version record") &&
       ok;
  return ok;
}

struct Scenario {
  const char* name;
  bool (*run)();
};
// The scenarios run in this order, whatever the order of the names on the command line, and these
// are the names it accepts.
const Scenario kScenarios[] = {
    {"layout", Layout},
    {"resources", Resources},
    {"create-password", CreateWithPasswordDialog},
    {"verify-findings", VerifyWithFindings},
    {"unknown-switch-cancel", UnknownSwitchCancel},
    {"wrong-password", WrongPassword},
    {"second-instance", SecondInstance},
    {"repair", RepairChangedFiles},
    {"update", UpdateEachKind},
    {"stop-during-walk", StopDuringWalk},
    {"close-during-walk", CloseRequestDuringWalk},
    {"lfs-nothing-changed", NothingChangedLfs},
    {"show-states", ShowStates},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: wdriver PROGRAM SCRATCH_DIR nt|win95 [--shots DIR] [SCENARIO...]\n");
    return 2;
  }
  program = argv[1];
  scratch = argv[2];
  kind = argv[3];
  std::vector<std::string> wanted;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc)
      shots = argv[++i];
    else
      wanted.push_back(argv[i]);
  }
  int failed = 0;
  for (const Scenario& s : kScenarios) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), s.name) == wanted.end()) continue;
    notes.clear();
    DWORD start = GetTickCount();
    // Both are needed: a scenario may answer true and still have left a note from a check whose
    // result it dropped.
    bool ok = s.run() && notes.empty();
    std::printf("%s %s %s (%lu ms)\n", ok ? "PASS" : "FAIL", kind.c_str(), s.name, GetTickCount() - start);
    for (const std::string& n : notes) std::printf("    %s\n", n.c_str());
    // Flushed after each scenario, so the results so far can be seen even if a later one hangs.
    std::fflush(stdout);
    if (!ok) ++failed;
  }
  // 1 for failed scenarios, apart from the 2 for a wrong command line.
  return failed ? 1 : 0;
}
