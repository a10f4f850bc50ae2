// The user-interface port over the real main window "S2MAIN": control texts
// and states, the result list box, message boxes, the password dialog, the
// event log and the printer; and the rules for close and quit requests
// while a run or a list operation is using the engine.
#pragma once

#include <windows.h>

#include <deque>

#include "port/ui_port.h"
#include "shell/win32/main_window.h"
#include "shell/win32/printer.h"

class Win32Ui : public UiPort, public MainWindowHandler {
 public:
  // The window comes at Attach, when the dialog is made with this object.
  Win32Ui(HINSTANCE instance, int result_show);
  ~Win32Ui() override;

  // The run starts and has returned. A close confirmed during the run is
  // carried out at EndRun: the engine handle is freed only once no engine
  // work is going on.
  void BeginRun();
  void EndRun();
  // The message loop; answers the exit code (the first quit request's).
  int RunLoop();

  // From the window's handlers. A command that arrives while another is
  // being handled runs after it: one operation never starts inside another.
  void Attach(HWND window) override { window_ = window; }
  void Command(int id, int code) override;
  void CloseConfirmed() override;
  bool quit_requested() const { return quit_requested_; }

  // UiPort.
  int ShowMessageBox(bool owned, const char* text, const char* caption, int style) override;
  void SetText(int control, const char* text) override;
  void ShowControl(int control, bool shown) override;
  void EnableControl(int control, bool enabled) override;
  void SetProgress(unsigned short percent) override;
  int ListAdd(const char* text) override;
  void ListDelete(int index) override;
  int ListSelection() override;
  int ListText(int index, char* out, int size) override;
  void EnterResultMode(bool show_maximized) override;
  void Pump() override;
  void PostClose() override;
  void CloseNow() override;
  void Quit(int code) override;
  void Beep() override;
  int AskPassword(const char* caption, const char* cancel_text, char* out, int size) override;
  void LogEvent(unsigned long id, const char* text) override;
  int PrintOpen(const char* document) override;
  void PrintLine(const char* text) override;
  void PrintClose() override;

 private:
  HWND Control(int id) const { return GetDlgItem(window_, id); }
  void DestroyWhenIdle();
  // Runs the commands that waited, once no handler is going.
  void RunPending();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  int result_show_;
  bool running_ = false;
  int depth_ = 0;  // handlers in progress
  bool close_confirmed_ = false;
  bool quit_requested_ = false;
  int quit_code_ = 0;
  bool brushes_ = false;
  int list_extent_ = 0;  // the result list's width in pixels
  Printer* printer_ = nullptr;
  struct PendingCommand {
    int id, code;
  };
  std::deque<PendingCommand> pending_;
};
