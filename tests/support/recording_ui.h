// A user interface for tests: records every call, keeps the window state a
// test wants to look at, and answers message boxes and password prompts from
// a script (in order; OK and "cancelled" once the scripts are used up).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port/ui_port.h"

struct RecordedBox {
  bool owned;
  std::string text;
  std::string caption;
  int style;
};

struct RecordedEvent {
  unsigned long id;
  std::string text;
};

class RecordingUi : public UiPort {
 public:
  RecordingUi();            // installs itself as the active UI
  ~RecordingUi() override;  // restores the previous one

  int ShowMessageBox(bool owned, const char* text, const char* caption, int style) override;
  void SetText(int control, const char* text) override;
  void ShowControl(int control, bool shown) override;
  void EnableControl(int control, bool enabled) override;
  void SetProgress(unsigned short percent) override;
  int ListAdd(const char* text) override;
  void ListDelete(int index) override;
  int ListSelection() override { return selection; }
  int ListText(int index, char* out, int size) override;
  void EnterResultMode(bool show_maximized) override;
  void Pump() override;
  void PostClose() override {
    ++close_requests;
    calls.push_back("PostClose");
  }
  void CloseNow() override {
    closed = true;
    calls.push_back("CloseNow");
  }
  void Quit(int code) override { quit_codes.push_back(code); }
  void Beep() override { ++beeps; }
  int AskPassword(const char* caption, const char* cancel_text, char* out, int size) override;
  bool ConfirmsNewPassword() override { return confirms_new_password; }
  void LogEvent(unsigned long id, const char* text) override { events.push_back({id, text}); }
  int PrintOpen(const char* document) override;
  void PrintLine(const char* text) override;
  void PrintClose() override;

  // Scripts.
  std::deque<int> answers;             // message-box answers
  std::deque<std::string> passwords;   // typed passwords; empty: cancelled
  bool confirms_new_password = false;  // a create run asks for a new password twice
  std::function<void()> on_pump;       // runs on every Pump (e.g. press a button)
  bool printer_present = true;         // PrintOpen's answer

  // What was done.
  std::vector<RecordedBox> boxes;
  std::vector<RecordedEvent> events;
  // Printed documents, one per PrintOpen, with the lines sent to them (also
  // when no printer was present); printed_closed counts PrintClose calls.
  struct PrintedDocument {
    std::string name;
    std::vector<std::string> lines;
  };
  std::vector<PrintedDocument> printed;
  int printed_closed = 0;
  std::vector<std::string> calls;  // a line per state-changing call, in order
  std::map<int, std::string> texts;
  std::map<int, bool> shown;
  std::map<int, bool> enabled;
  std::vector<std::string> list;
  std::vector<unsigned short> progress;
  std::vector<int> quit_codes;
  int selection = -1;
  int close_requests = 0;
  int beeps = 0;
  int pumps = 0;
  int password_prompts = 0;
  bool closed = false;
  bool result_mode = false;

 private:
  UiPort* previous;
};
