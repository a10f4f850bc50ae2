// The user-interface port in a terminal: the main window as a block of lines
// redrawn in place, message boxes and the password prompt as single-key
// questions on the controlling terminal (answered for the user when there is
// none), the result list with a cursor, the event log through syslog and the
// printer through lp.
#pragma once

#include <string>
#include <vector>

#include "port/ui_port.h"
#include "shell/term/frame_writer.h"
#include "shell/term/key_decoder.h"
#include "shell/term/lp_printer.h"
#include "shell/term/term_io.h"
#include "shell/term/window_state.h"

// What the window's handlers do (run/window_commands.h in the program; tests
// record the calls).
struct WindowHandlers {
  int (*on_close)();                     // 1: the window is to close now
  void (*on_destroy)();                  // the window has gone
  void (*on_command)(int id, int code);  // a button or the list
};

class TermUi : public UiPort {
 public:
  // Shortest time between two redraws of the block while a run goes.
  static const int kRedrawMs = 200;

  TermUi(TermIo& io, const WindowHandlers& handlers);
  ~TermUi() override;

  // The run starts: the window is drawn. no_cancel ("/NOCANCEL") hides the
  // Cancel button and drops close requests until EndRun.
  void BeginRun(bool no_cancel);
  // The run has returned: close requests count again, and a close that was
  // confirmed during the run is carried out now (the engine handle is only
  // freed once no engine work is going on).
  void EndRun();
  // The message loop: keys and close requests until a quit is requested or
  // the window closes; without a terminal the window's contents are put on
  // record once and the window closes. Answers the exit code.
  int RunLoop();

  // Puts the result list's cursor on line index and selects it, as a move
  // there would (the program starts the list on its first finding).
  void PlaceCursor(int index);

  // "--accept-all": presses Update on every line of the result list that
  // can be accepted, in the list's order, and tells what became of each
  // (standard output without a window on this screen, notices below it
  // with one). Asks once beforehand unless confirmed; without a terminal
  // only when confirmed. Never repairs.
  void AcceptAll(bool confirmed);

  const WindowState& state() const { return w_; }
  bool destroyed() const { return destroyed_; }

  // UiPort.
  int ShowMessageBox(bool owned, const char* text, const char* caption, int style) override;
  void SetText(int control, const char* text) override;
  void ShowControl(int control, bool shown) override;
  void EnableControl(int control, bool enabled) override;
  void SetProgress(unsigned short percent) override;
  int ListAdd(const char* text) override;
  void ListDelete(int index) override;
  int ListSelection() override { return w_.selection; }
  int ListText(int index, char* out, int size) override;
  void EnterResultMode(bool show_maximized) override;
  void Pump() override;
  void PostClose() override { ++posted_closes_; }
  void CloseNow() override { Destroy(); }
  void Quit(int code) override;
  void Beep() override;
  int AskPassword(const char* caption, const char* cancel_text, char* out, int size) override;
  bool ConfirmsNewPassword() override { return true; }
  void LogEvent(unsigned long id, const char* text) override;
  int PrintOpen(const char* document) override;
  void PrintLine(const char* text) override;
  void PrintClose() override;

 private:
  int Width();
  std::vector<std::string> Frame();
  // Draws the frame when something changed; throttled: not more often than
  // every kRedrawMs.
  void Draw(bool throttled);
  void Changed() { dirty_ = true; }
  // Waits for input up to timeout_ms; false when a signal interrupted.
  bool WaitInput(int timeout_ms);
  void HandleCloses();
  void Destroy();
  void Command(int id, int code);
  void Press(int id);
  void HandleRunKey(const Key& key);
  void HandleLoopKey(const Key& key);
  void MoveCursor(const Key& key);
  void PutOnRecord();
  int AnswerUnattended(const char* text, const char* caption, int style);
  // Tells the user once about something that does not work here: below the
  // window on a terminal, on standard error without one.
  void Notice(const std::string& text);
  // The lines the notices take below the window.
  int NoticeRows(int width) const;

  TermIo& io_;
  WindowHandlers handlers_;
  WindowState w_;
  FrameWriter frame_;
  KeyDecoder keys_;
  LpPrinter printer_;
  std::vector<std::string> overlay_;  // a box or prompt below the window
  std::vector<std::string> notices_;  // below the window, for good
  bool told_no_printer_ = false;
  bool told_no_syslog_ = false;
  bool accepting_ = false;  // boxes are answered at once and kept in box_texts_
  std::string box_texts_;   // the texts of the boxes answered while accepting

  bool running_ = false;  // inside the run (SubSentrine)
  long long run_start_ms_ = 0;
  int depth_ = 0;  // handlers in progress
  bool dirty_ = true;
  long long last_draw_ = -1000000;
  int posted_closes_ = 0;
  int held_closes_ = 0;  // close requests that arrived during a question
  bool close_confirmed_ = false;
  bool reselect_ = false;  // the selected line went: select what took its place
  bool destroyed_ = false;
  bool quit_requested_ = false;
  int quit_code_ = 0;
};
