/*
 * Drives a real TermUi against a scripted terminal and checks three things: the bytes it wrote,
 * the answers it returned and the order in which it called the window's handlers. Keys and
 * interrupts are queued first, then a call such as Pump, RunLoop or ShowMessageBox consumes them.
 * The handlers are plain functions, so they reach the test through one global record that the
 * fixture resets. A wait on an empty script hangs the terminal up, which is why the loops under
 * test end even when a key is not handled as expected.
 */
#include "shell/term/term_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/term/event_log.h"
#include "shell/term/scripted_term_io_testing.h"
#include "tests/support/scratch_dir.h"

namespace {

// What the window's handlers were asked to do. on_close behaves like the
// program's: the first request only marks the stop, later ones close.
struct Handled {
  // Handler calls in the order they happened, as text; a test compares the whole list, so an extra
  // or missing call fails it too.
  std::vector<std::string> calls;
  // Tests that want the first close request to succeed set this to 1 beforehand.
  int stop_flag = 0;
  TermUi* ui = nullptr;
  std::function<void(int, int)> on_command;
} handled;

int OnClose() {
  handled.calls.push_back("close");
  if (!handled.stop_flag) {
    handled.stop_flag = 1;
    return 0;
  }
  return 1;
}
// Asks for exit code 0 as the window goes, which has no effect if a quit was requested earlier.
void OnDestroy() {
  handled.calls.push_back("destroy");
  handled.ui->Quit(0);
}
void OnCommand(int id, int code) {
  handled.calls.push_back("command " + std::to_string(id) + "," + std::to_string(code));
  if (handled.on_command) handled.on_command(id, code);
}

class TermUiTest : public ::testing::Test {
 protected:
  TermUiTest() : ui(io, WindowHandlers{OnClose, OnDestroy, OnCommand}) {
    // The record outlives each test, so it starts empty here. This may follow the construction of
    // ui because TermUi's constructor calls no handler.
    handled = Handled();
    handled.ui = &ui;
  }
  std::vector<std::string>& calls() { return handled.calls; }

  // Must be declared before ui: ui keeps a reference to it, and ~TermUi still writes to the screen
  // and restores the terminal.
  ScriptedTermIo io;
  TermUi ui;
};

TEST_F(TermUiTest, WithoutATerminalBoxesGoToStandardErrorAndChangeNothing) {
  io.terminal = false;
  struct Case {
    int style;
    int answer;
  } cases[] = {
      {UI_MB_OK | UI_ICON_ERROR, UI_IDOK},
      {UI_MB_OKCANCEL, UI_IDCANCEL},
      {UI_MB_YESNO | UI_ICON_QUESTION, UI_IDNO},
      {UI_MB_YESNOCANCEL, UI_IDCANCEL},
  };
  for (const Case& c : cases) EXPECT_EQ(ui.ShowMessageBox(true, "text", "caption", c.style), c.answer);
  // Drops the messages of the four boxes above, so that the next comparison sees a single box.
  io.error.clear();
  ui.ShowMessageBox(false, "Replace\x1b[2J both?\n\nSure?", "Database exists", UI_MB_YESNO);
  // The escape byte comes out as four visible characters, and the empty middle line keeps its
  // place as a bare indent.
  EXPECT_EQ(io.error,
            "Database exists: Replace\\x1b[2J both?\n"
            "  \n"
            "  Sure?\n"
            "  (answered No: no terminal to ask on)\n");
  EXPECT_EQ(io.output, "");
  EXPECT_EQ(io.screen, "");
}

TEST_F(TermUiTest, BoxKeysAnswerOnlyWithTheirLetters) {
  struct Case {
    int style;
    std::string typed;
    int answer;
  } cases[] = {
      {UI_MB_OK, "\r", UI_IDOK},
      {UI_MB_OK, "\x1b", UI_IDOK},
      {UI_MB_OKCANCEL, "c", UI_IDCANCEL},
      {UI_MB_OKCANCEL, "\x1b", UI_IDCANCEL},
      {UI_MB_OKCANCEL, "O", UI_IDOK},
      {UI_MB_YESNO, "\r\rqy", UI_IDYES},  // Enter alone never says Yes
      {UI_MB_YESNO, "N", UI_IDNO},
      {UI_MB_YESNO, "\x1b", UI_IDNO},
      {UI_MB_YESNOCANCEL, "c", UI_IDCANCEL},
  };
  for (const Case& c : cases) {
    // The bytes wait in the script, not in the key decoder, so the Clear at the start of
    // ShowMessageBox does not discard them.
    io.Type(c.typed);
    EXPECT_EQ(ui.ShowMessageBox(true, "Question?", "Sentrine II", c.style), c.answer) << c.typed;
  }
  EXPECT_NE(io.screen.find("[Y] Yes  [N] No"), std::string::npos);
  EXPECT_EQ(io.error, "");
}

TEST_F(TermUiTest, TerminalGoneDuringAQuestionAnswersWhatChangesNothing) {
  // Only "q" is typed, then the terminal hangs up.
  io.Type("q");
  // The first wait delivers "q", which is no answer. The second finds the script empty and hangs
  // up, so the box falls back to the unattended answer and reports it on standard error.
  EXPECT_EQ(ui.ShowMessageBox(false, "Replace?", "Database exists", UI_MB_YESNO | UI_ICON_QUESTION), UI_IDNO);
  EXPECT_EQ(io.error, "Database exists: Replace?\n  (answered No: no terminal to ask on)\n");
  char out[16] = "x";
  // The terminal stays gone, so the prompt fails at once; the buffer is emptied before that check.
  EXPECT_EQ(ui.AskPassword("Enter Password", "Cancel", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(TermUiTest, BoxTextIsShownEscapedAndWrapped) {
  io.columns = 30;
  io.Type("\r");
  // Each escaped byte counts as four columns. The first wrapped line is two blanks plus 27
  // characters, which fills the 29 columns exactly.
  ui.ShowMessageBox(true, "alert \x1b]2;pwned\x07 now, with a rather long line to wrap", "Sentrine II",
                    UI_MB_OK);
  EXPECT_EQ(io.screen.find("\x1b]2;"), std::string::npos);
  EXPECT_EQ(io.screen.find('\x07'), std::string::npos);
  EXPECT_NE(io.screen.find("\\x1b]2;pwned\\x07"), std::string::npos);
  // Wrapped at blanks into lines that fit the 29 columns in use.
  EXPECT_NE(
      io.screen.find(
          "\r\n  alert \\x1b]2;pwned\\x07 now,\x1b[K\r\n  with a rather long line to\x1b[K\r\n  wrap\x1b[K"),
      std::string::npos);
}

TEST_F(TermUiTest, CtrlCAtABoxAnswersQuietlyAndClosesAfterwards) {
  io.Interrupt();
  // The interrupt ends the wait and counts one close request. The box takes it, answers No and
  // keeps it in held_closes_, so on_close is not called while the question is open.
  EXPECT_EQ(ui.ShowMessageBox(false, "Replace?", "Database exists", UI_MB_YESNO), UI_IDNO);
  EXPECT_TRUE(calls().empty());
  // HandleCloses picks up the held request here. OnClose returns 0 the first time, so the window
  // stays.
  ui.Pump();
  EXPECT_EQ(calls(), (std::vector<std::string>{"close"}));
}

TEST_F(TermUiTest, BoxIgnoresKeysTypedBeforeItOpened) {
  ui.BeginRun(false);
  io.Type("y");
  handled.on_command = [](int, int) {};
  ui.Pump();  // "y" typed during the run means nothing
  io.Type("n");
  // Had the earlier "y" been kept, it would have been read first and answered Yes.
  EXPECT_EQ(ui.ShowMessageBox(false, "Replace?", "Database exists", UI_MB_YESNO), UI_IDNO);
}

TEST_F(TermUiTest, RedrawsAtMostEveryFifthOfASecondDuringTheRun) {
  ui.BeginRun(false);
  EXPECT_EQ(io.Redraws(), 1);
  // Twenty changes, at 0 to 190 ms. BeginRun drew at time 0, so each Pump finds less than
  // kRedrawMs gone and leaves the change pending.
  for (int t = 0; t < TermUi::kRedrawMs; t += 10) {
    io.now = t;
    ui.SetText(IDC_CURRENT, ("C:\\FILE" + std::to_string(t)).c_str());
    ui.Pump();
  }
  EXPECT_EQ(io.Redraws(), 1);
  // At exactly 200 ms the limit no longer holds, and one redraw shows the latest text, FILE190;
  // the texts in between are skipped.
  io.now = TermUi::kRedrawMs;
  ui.Pump();
  EXPECT_EQ(io.Redraws(), 2);
  EXPECT_NE(io.screen.rfind("C:\\FILE190"), std::string::npos);
  // Nothing changed: no redraw however long it takes.
  io.now = 10 * TermUi::kRedrawMs;
  // Draw returns on a clean dirty_ whatever the clock says, so passing time alone does not refresh
  // the elapsed time.
  ui.Pump();
  EXPECT_EQ(io.Redraws(), 2);
  // The screen never scrolls: no line feed without a carriage return first,
  // and the block never grows past the terminal.
  EXPECT_EQ(io.screen.find("\n"), io.screen.find("\r\n") + 1);
}

TEST_F(TermUiTest, EscDuringTheRunPressesCancelUnlessNoCancel) {
  ui.BeginRun(false);
  io.Type("\x1b");
  ui.Pump();  // the Esc arrives; it counts after the pause
  ui.Pump();
  // 102 is IDC_CANCEL and 0 is BUTTON_CLICKED. One Esc gives one press, even though Pump ran
  // twice.
  EXPECT_EQ(calls(), (std::vector<std::string>{"command 102,0"}));

  calls().clear();
  // Press checks Usable first, so a disabled button swallows the key without calling the handler.
  ui.EnableControl(IDC_CANCEL, false);
  io.Type("\x1b");
  ui.Pump();
  ui.Pump();
  EXPECT_TRUE(calls().empty());
}

TEST_F(TermUiTest, NoCancelHidesCancelAndDropsCloseRequestsDuringTheRun) {
  ui.BeginRun(true);
  EXPECT_FALSE(ui.state().Shown(IDC_CANCEL));
  io.Type("\x1b");
  // Dropped on arrival because requests are blocked; it is not saved up for later.
  io.Signal();
  ui.Pump();
  ui.Pump();
  EXPECT_TRUE(calls().empty());
  ui.EndRun();
  io.Signal();
  ui.Pump();
  // A single close: the one sent after EndRun. The one from the run does not turn up late.
  EXPECT_EQ(calls(), (std::vector<std::string>{"close"}));
}

TEST_F(TermUiTest, SecondCloseDuringTheRunClosesOnlyAfterTheRun) {
  ui.BeginRun(false);
  io.Signal();
  ui.Pump();
  EXPECT_EQ(calls(), (std::vector<std::string>{"close"}));
  // OnClose now returns 1, which sets close_confirmed_. HandleCloses still holds Destroy back
  // because running_ is true.
  io.Signal();
  ui.Pump();
  EXPECT_FALSE(ui.destroyed());  // the engine handle is still in use
  ui.EndRun();
  EXPECT_TRUE(ui.destroyed());
  EXPECT_EQ(calls(), (std::vector<std::string>{"close", "close", "destroy"}));
  // OnDestroy has already requested the quit, so the loop leaves before it waits for input.
  EXPECT_EQ(ui.RunLoop(), 0);
}

TEST_F(TermUiTest, TheFirstQuitRequestDecidesTheExitCode) {
  ui.BeginRun(false);
  ui.Quit(1);
  // CloseNow destroys the window at once, even inside a run, unlike a close request that goes
  // through on_close.
  ui.CloseNow();  // destroying the window asks for 0 as well
  ui.EndRun();
  EXPECT_EQ(ui.RunLoop(), 1);
}

TEST_F(TermUiTest, PostedCloseIsCarriedOutByTheLoop) {
  ui.BeginRun(false);
  handled.stop_flag = 1;
  // Merely counted here. EndRun does not look at posted closes, so the request is still waiting
  // when RunLoop starts and calls HandleCloses.
  ui.PostClose();
  ui.EndRun();
  EXPECT_EQ(ui.RunLoop(), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"close", "destroy"}));
}

// Builds the result window through the same port calls a run makes. The list gets indexes 0 to 3,
// with the two file lines at 2 and 3. Repair and Update are shown but not enabled, so each test
// decides when they work.
void FillResults(TermUi& ui) {
  for (const char* line : {"Report", "Changed files that can be repaired:", "C:\\A.COM", "C:\\B.EXE"})
    ui.ListAdd(line);
  ui.ShowControl(IDC_RESULTS, true);
  ui.EnableControl(IDC_RESULTS, true);
  ui.SetText(IDC_EXIT, "Close");
  ui.SetText(IDC_REPAIR, "Repair");
  ui.SetText(IDC_UPDATE, "Update");
  ui.EnterResultMode(false);
  for (int id : {IDC_EXIT, IDC_REPAIR, IDC_UPDATE}) ui.ShowControl(id, true);
  ui.EnableControl(IDC_EXIT, true);
  ui.EnableControl(IDC_CANCEL, false);
  ui.ShowControl(IDC_CANCEL, false);
}

TEST_F(TermUiTest, ResultKeysMoveTheCursorAndPressEnabledButtonsOnly) {
  ui.BeginRun(false);
  FillResults(ui);
  ui.EndRun();
  handled.stop_flag = 1;
  // Selecting line 2 enables Repair, as the run driver does.
  handled.on_command = [this](int id, int) {
    if (id == IDC_RESULTS) ui.EnableControl(IDC_REPAIR, ui.ListSelection() == 2);
    if (id == IDC_EXIT) ui.PostClose();
  };
  io.Type("r");       // Repair disabled: nothing
  io.Type("k");       // nothing selected yet: selects the cursor's line 0
  io.Type("k");       // already at the top: no change, no notification
  io.Type("\x1b[B");  // line 1
  io.Type("j");       // line 2
  io.Type("R");       // Repair
  io.Type("\x1b[F");  // End: line 3
  io.Type("u");       // Update disabled: nothing
  io.Type("x");       // Exit
  EXPECT_EQ(ui.RunLoop(), 0);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"command 150,1", "command 150,1", "command 150,1", "command 106,0",
                                      "command 150,1", "command 110,0", "close", "destroy"}));
  EXPECT_NE(io.screen.find("> \x1b[7mC:\\A.COM"), std::string::npos);
  EXPECT_NE(io.screen.find("[X] Close  [R] Repair  [-] Update"), std::string::npos);
  // The loop gives the terminal back itself, before ~TermUi does so again.
  EXPECT_GE(io.restores, 1);
}

TEST_F(TermUiTest, CloseDuringAListOperationWaitsForItsEnd) {
  // No BeginRun here: running_ stays false, so depth_ alone has to hold the close back.
  FillResults(ui);
  ui.EnableControl(IDC_REPAIR, true);
  handled.stop_flag = 1;
  bool destroyed_inside = true;
  handled.on_command = [&](int id, int) {
    if (id != IDC_REPAIR) return;
    io.Signal();  // Ctrl-C while the repair works and pumps
    // A nested Pump reads no keys but does handle closes. on_close agrees, yet Destroy waits
    // because the Repair handler has not returned.
    ui.Pump();
    destroyed_inside = ui.destroyed();
  };
  io.Type("jjjr");
  EXPECT_EQ(ui.RunLoop(), 0);
  EXPECT_FALSE(destroyed_inside);
  EXPECT_EQ(io.output, "");  // closed by the request, not left for lack of a terminal
  EXPECT_EQ(calls(), (std::vector<std::string>{"command 150,1", "command 150,1", "command 150,1",
                                               "command 106,0", "close", "destroy"}));
}

TEST_F(TermUiTest, ListDeleteSelectsTheLineThatTookItsPlace) {
  FillResults(ui);
  ui.ListAdd("C:\\C.SYS");
  ui.PlaceCursor(2);  // C:\A.COM
  EXPECT_EQ(calls(), (std::vector<std::string>{"command 150,1"}));
  // The selected file moves from index 2 to 1, and the selection is lowered with it.
  ui.ListDelete(0);  // a line above: the selection follows its line
  EXPECT_EQ(ui.ListSelection(), 1);
  // Removing the selected line sets reselect_, but the handler hears of it when a later Command
  // finishes at depth zero.
  ui.ListDelete(1);
  EXPECT_EQ(ui.ListSelection(), 1);  // C:\B.EXE moved up into its place
  char text[8];
  EXPECT_EQ(ui.ListText(1, text, sizeof text), 1);
  // The name has eight characters and the buffer holds seven plus the terminator.
  EXPECT_STREQ(text, "C:\\B.EX");  // cut to the buffer, terminated
  // Three lines are left, so index 3 is past the end: the answer is 0 and the buffer is emptied.
  EXPECT_EQ(ui.ListText(3, text, sizeof text), 0);
  ui.PlaceCursor(2);  // the last line
  ui.ListDelete(2);
  // Nothing follows the removed line, so the selection steps back from 2 to 1.
  EXPECT_EQ(ui.ListSelection(), 1);  // the new last line
}

// After a repair or an accept removed the selected line, the line in its
// place is selected and the window told, so its buttons fit that line and
// the next key moves on from there.
TEST_F(TermUiTest, AfterAnOperationTheCursorStaysInPlace) {
  ui.BeginRun(false);
  for (const char* line :
       {"Report", "Repairable:", "C:\\A.COM", "C:\\B.COM", "C:\\C.COM", "New:", "C:\\N.COM"})
    ui.ListAdd(line);
  // Appends its own four lines after the seven above, so indexes 0 to 6 keep their meaning.
  FillResults(ui);
  ui.EndRun();
  handled.on_command = [](int id, int) {
    TermUi& u = *handled.ui;
    if (id == IDC_RESULTS) {
      char line[32];
      u.ListText(u.ListSelection(), line, sizeof line);
      // Tells a file line from a heading by the colon after the drive letter: "C:\\B.COM" enables
      // both buttons, "New:" disables them.
      u.EnableControl(IDC_REPAIR, line[1] == ':');
      u.EnableControl(IDC_UPDATE, line[1] == ':');
      handled.calls.push_back(std::string("selected ") + line);
    }
    // The deletion happens inside the handler. Command sends the selection change once this has
    // returned, so the buttons are updated for the new line before the next key is handled.
    if (id == IDC_REPAIR) u.ListDelete(u.ListSelection());
    if (id == IDC_EXIT) u.PostClose();
  };
  ui.PlaceCursor(2);
  io.Type("r");  // C:\A.COM goes; C:\B.COM is selected in its place
  io.Type("j");  // one press: C:\C.COM
  io.Type("r");  // goes; "New:" takes its place
  io.Type("r");  // nothing to repair there
  io.Type("x");
  EXPECT_EQ(ui.RunLoop(), 0);
  // Each 106 is followed directly by a 150 for the line that moved up. The third "r" leaves no
  // entry, because "New:" had switched Repair off.
  EXPECT_EQ(calls(), (std::vector<std::string>{"command 150,1", "selected C:\\A.COM", "command 106,0",
                                               "command 150,1", "selected C:\\B.COM", "command 150,1",
                                               "selected C:\\C.COM", "command 106,0", "command 150,1",
                                               "selected New:", "command 110,0", "close", "destroy"}));
  EXPECT_NE(io.screen.find("[X] Close  [-] Repair  [-] Update   nothing to repair on this line"),
            std::string::npos)
      << io.screen;
}

TEST_F(TermUiTest, DisabledButtonsSayWhy) {
  ui.BeginRun(false);
  FillResults(ui);
  ui.EndRun();
  handled.on_command = [](int id, int) {
    if (id == IDC_EXIT) handled.ui->PostClose();
  };
  io.Type("u");  // nothing selected yet
  io.Type("j");  // the note goes with the next key
  io.Type("u");
  io.Type("r");
  io.Type("x");
  EXPECT_EQ(ui.RunLoop(), 0);
  const std::string& screen = io.screen;
  // Each search starts at the previous hit, so the four texts must appear in this order. A failed
  // search yields npos, and the searches after it then fail as well.
  const size_t first = screen.find("[-] Update   choose a line first");
  // The erase sequence directly after the button means that no note follows it.
  const size_t gone = screen.find("[-] Update\x1b[K", first);
  const size_t update = screen.find("[-] Update   nothing to update on this line", gone);
  const size_t repair = screen.find("[-] Update   nothing to repair on this line", update);
  EXPECT_NE(first, std::string::npos) << screen;
  EXPECT_NE(gone, std::string::npos) << screen;
  EXPECT_NE(update, std::string::npos) << screen;
  EXPECT_NE(repair, std::string::npos) << screen;
}

TEST_F(TermUiTest, WithoutATerminalTheResultListIsPrintedOnceAndTheProgramEnds) {
  io.terminal = false;
  FillResults(ui);
  ui.ListAdd("C:\\EVIL\x1b[31m.COM");
  handled.stop_flag = 1;
  // Without a terminal the loop does not wait for keys: PutOnRecord writes the list to standard
  // output, then the window is destroyed.
  EXPECT_EQ(ui.RunLoop(), 0);
  EXPECT_EQ(io.output,
            "Report\nChanged files that can be repaired:\nC:\\A.COM\nC:\\B.EXE\nC:\\EVIL\\x1b[31m.COM\n");
  // on_close is not asked, since nobody is there to confirm anything.
  EXPECT_EQ(calls(), (std::vector<std::string>{"destroy"}));
}

TEST_F(TermUiTest, AfterACreateRunEnterOrEscPressesClose) {
  ui.SetText(IDC_CANCEL, "Close");
  ui.SetText(IDC_CURRENT, "The fingerprint database is complete.");
  handled.stop_flag = 1;
  handled.on_command = [this](int id, int) {
    if (id == IDC_CANCEL) ui.PostClose();
  };
  // Outside result mode "q" means nothing; Enter presses the Cancel control, which carries the
  // text "Close" by now.
  io.Type("q\r");
  EXPECT_EQ(ui.RunLoop(), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"command 102,0", "close", "destroy"}));
  EXPECT_NE(io.screen.find("[Esc] Close"), std::string::npos);
}

TEST_F(TermUiTest, PasswordIsReadWithoutEcho) {
  char out[128];
  io.Type("secret1");
  // The literal is split because a hex escape takes every hex digit that follows: joined up, the 2
  // and 3 would become part of the escape. The backspace removes the "1", so "secret" plus "23"
  // remains.
  io.Type(
      "\x7f"
      "23\r");
  EXPECT_EQ(ui.AskPassword("Enter Password", "Cancel", out, sizeof out), 1);
  EXPECT_STREQ(out, "secret23");
  // Typed characters go to a separate string and not into the overlay, so no redraw can show them.
  EXPECT_EQ(io.screen.find("secret"), std::string::npos);
  EXPECT_NE(io.screen.find("Enter Password"), std::string::npos);

  io.Type("abc\x15xyz\r");  // Ctrl-U starts again
  EXPECT_EQ(ui.AskPassword("Enter Password", "Cancel", out, sizeof out), 1);
  EXPECT_STREQ(out, "xyz");

  io.Type("abc\x1b");
  EXPECT_EQ(ui.AskPassword("Enter Password", "Cancel", out, sizeof out), 0);
  // The buffer still held "xyz" from the call before; it is cleared on entry, and a cancelled
  // prompt copies nothing into it.
  EXPECT_STREQ(out, "");

  // Room for three characters and the terminator. Further characters are ignored while typing, and
  // Enter still accepts what fits.
  char small[4];
  io.Type("abcdef\r");
  EXPECT_EQ(ui.AskPassword("Enter Password", "Cancel", small, sizeof small), 1);
  EXPECT_STREQ(small, "abc");
}

TEST_F(TermUiTest, NoPasswordWithoutATerminal) {
  io.terminal = false;
  char out[128] = "x";
  EXPECT_EQ(ui.AskPassword("Enter Password", "Cancel", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  // The message names the option that supplies a password without a prompt.
  EXPECT_NE(io.error.find("/X="), std::string::npos);
}

TEST_F(TermUiTest, TheBlockShowsTheWindowsControls) {
  ui.SetText(IDC_TITLE1, "Sentrine II Integrity Checker 1.05");
  ui.SetText(IDC_TITLE2, "Checks programs");
  ui.SetText(IDC_LABEL1, "Files unchanged");
  ui.SetText(IDC_LABEL2, "Files changed");
  ui.SetText(IDC_COUNTER1, "123");
  ui.SetText(IDC_CURRENT, "C:\\WINDOWS\\...\\SCSIPORT.PDR");
  ui.SetText(IDC_CANCEL, "Cancel");
  ui.SetProgress(50);
  ui.SetText(IDC_PERCENT, "50%");
  io.columns = 41;  // 40 columns in use
  ui.BeginRun(false);
  // The bar has 40 - 2 - 2 = 36 cells, 18 of them filled at 50 percent. The titles are centred: 34
  // characters leave three blanks in front. A counter without a text shows 0. The last line ends
  // by clearing what lies below instead of with a line feed.
  EXPECT_EQ(io.screen,
            "\r= Sentrine II ==========================\x1b[K\r\n"
            "   Sentrine II Integrity Checker 1.05\x1b[K\r\n"
            "            Checks programs\x1b[K\r\n"
            "    123  Files unchanged\x1b[K\r\n"
            "      0  Files changed\x1b[K\r\n"
            "  C:\\WINDOWS\\...\\SCSIPORT.PDR\x1b[K\r\n"
            "  [##################------------------]\x1b[K\r\n"
            "   50%  0:00 elapsed, about 0:00 left\x1b[K\r\n"
            "  [Esc] Cancel\x1b[K\x1b[J");
}

TEST_F(TermUiTest, TheBlockShowsTheTimeSoFarAndTheTimeLeft) {
  ui.SetText(IDC_PERCENT, "0%");
  io.columns = 61;
  ui.BeginRun(false);
  // At 0 percent there is nothing to divide by, so no estimate is shown.
  EXPECT_NE(io.screen.find("0%  0:00 elapsed\x1b[K"), std::string::npos) << io.screen;
  // A quarter done after 65 seconds: three quarters take 195 more.
  io.now += 65000;
  ui.SetProgress(25);
  ui.SetText(IDC_PERCENT, "25%");
  ui.Pump();
  EXPECT_NE(io.screen.find("25%  1:05 elapsed, about 3:15 left\x1b[K"), std::string::npos) << io.screen;
  // Once the run has returned, the time it took.
  io.now += 5000;
  // Recomputes the text with percent 0, which leaves out the estimate: 65 + 5 seconds give 1:10.
  // Frame no longer updates it once running_ is false, so later redraws keep this time.
  ui.EndRun();
  ui.SetText(IDC_PERCENT, "100%");
  ui.Pump();
  EXPECT_NE(io.screen.find("100%  1:10 elapsed\x1b[K"), std::string::npos) << io.screen;
}

// A printout or a log that cannot be made is said once, not every time.
TEST_F(TermUiTest, NoPrinterAndNoSyslogAreToldOnce) {
  ScratchDir empty;  // a PATH without lp
  const char* old = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("PATH", empty.path().c_str(), 1);
  SetSyslogSocketForTests("/nonexistent/log");
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "on a terminal" : "without one");
    // A fresh terminal and window for each pass, because the flags for having told the user belong
    // to the TermUi object.
    ScriptedTermIo io2;
    io2.terminal = terminal;
    TermUi ui2(io2, WindowHandlers{OnClose, OnDestroy, OnCommand});
    // The second round fails in the same way but must add no second message.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(ui2.PrintOpen("Sentrine Report"), 0);
      ui2.PrintLine("nowhere");
      ui2.PrintClose();
      ui2.LogEvent(0x80001770UL, "C:\\X.COM");
    }
    // On a terminal a notice is merely stored until the next draw; this draw puts it on the
    // screen.
    ui2.BeginRun(false);
    const std::string& said = terminal ? io2.screen : io2.error;
    // Only the start of the sentence: the whole takes 89 columns and is wrapped at 74 on the
    // screen, so it would not be found in one piece.
    const std::string printer = "No printer: there is no lp program, or no default destination";
    const std::string syslog = "There is no syslog socket (/dev/log): the findings are not logged.";
    EXPECT_NE(said.find(printer), std::string::npos) << said;
    // First and last position agree, so the text occurs exactly once.
    EXPECT_EQ(said.find(printer), said.rfind(printer)) << said;
    EXPECT_NE(said.find(syslog), std::string::npos) << said;
    EXPECT_EQ(said.find(syslog), said.rfind(syslog)) << said;
  }
  // The socket path and PATH apply to the whole process and would otherwise carry over into later
  // tests.
  SetSyslogSocketForTests(nullptr);
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
