/*
 * Takes the place of the real window while a test runs: once constructed it is the active UI, and
 * what the program does through UiPort lands in public members for the test to read. Calls that
 * need an answer take it from the front of a queue filled beforehand. Message boxes, control
 * changes and printing also add a line to one shared log, which gives their order across kinds;
 * progress, list and pump calls leave none.
 */
#include "tests/support/recording_ui.h"

#include <cstring>

// The earlier UI is saved before this one replaces it, so nested recorders must be destroyed in
// reverse order to unwind correctly.
RecordingUi::RecordingUi() : previous(ActiveUi()) { SetActiveUi(this); }

RecordingUi::~RecordingUi() { SetActiveUi(previous); }

int RecordingUi::ShowMessageBox(bool owned, const char* text, const char* caption, int style) {
  boxes.push_back({owned, text ? text : "", caption ? caption : "", style});
  calls.push_back("MessageBox " + boxes.back().text);
  if (answers.empty()) return UI_IDOK;
  int a = answers.front();
  answers.pop_front();
  return a;
}

void RecordingUi::SetText(int control, const char* text) {
  texts[control] = text ? text : "";
  calls.push_back("SetText " + std::to_string(control) + " " + texts[control]);
}

void RecordingUi::ShowControl(int control, bool on) {
  shown[control] = on;
  calls.push_back("Show " + std::to_string(control) + (on ? " 1" : " 0"));
}

void RecordingUi::EnableControl(int control, bool on) {
  enabled[control] = on;
  calls.push_back("Enable " + std::to_string(control) + (on ? " 1" : " 0"));
}

void RecordingUi::SetProgress(unsigned short percent) { progress.push_back(percent); }

int RecordingUi::ListAdd(const char* text) {
  list.push_back(text ? text : "");
  return int(list.size()) - 1;
}

void RecordingUi::ListDelete(int index) {
  if (index >= 0 && index < int(list.size())) list.erase(list.begin() + index);
  // Only a selection past the new end is cleared. With three items, deleting item 0 turns
  // selection 2 into -1, while selection 1 stays and now names the former item 2.
  if (selection >= int(list.size())) selection = -1;
}

int RecordingUi::ListText(int index, char* out, int size) {
  if (index < 0 || index >= int(list.size()) || size <= 0) return 0;
  // strncpy writes no terminator when the text fills the space, hence the explicit zero: size 4
  // turns "hello" into "hel".
  std::strncpy(out, list[index].c_str(), size - 1);
  out[size - 1] = 0;
  return 1;
}

void RecordingUi::EnterResultMode(bool show_maximized) {
  result_mode = true;
  calls.push_back(std::string("EnterResultMode") + (show_maximized ? " max" : ""));
}

void RecordingUi::Pump() {
  ++pumps;
  if (on_pump) on_pump();
}

int RecordingUi::AskPassword(const char*, const char*, char* out, int size) {
  ++password_prompts;
  // A cancelled prompt has already been counted, and a buffer without room leaves the scripted
  // password queued.
  if (passwords.empty() || size <= 0) return 0;
  std::strncpy(out, passwords.front().c_str(), size - 1);
  out[size - 1] = 0;
  passwords.pop_front();
  return 1;
}

int RecordingUi::PrintOpen(const char* document) {
  printed.push_back({document ? document : "", {}});
  calls.push_back(std::string("PrintOpen ") + (document ? document : ""));
  return printer_present ? 1 : 0;
}

void RecordingUi::PrintLine(const char* text) {
  if (printed.empty()) printed.push_back({"", {}});  // a line outside any document
  printed.back().lines.push_back(text ? text : "");
}

void RecordingUi::PrintClose() {
  ++printed_closed;
  calls.push_back("PrintClose");
}
