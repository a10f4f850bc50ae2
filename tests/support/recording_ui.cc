#include "tests/support/recording_ui.h"

RecordingUi::RecordingUi() : previous(ActiveUi()) { SetActiveUi(this); }

RecordingUi::~RecordingUi() { SetActiveUi(previous); }

int RecordingUi::MessageBox(bool owned, const char* text, const char* caption, int style) {
  boxes.push_back({owned, text ? text : "", caption ? caption : "", style});
  if (answers.empty()) return UI_IDOK;
  int a = answers.front();
  answers.pop_front();
  return a;
}
