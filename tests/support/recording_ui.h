// A user interface for tests: records every call and answers message boxes
// from a script (in order; OK when the script is used up).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "shell/ui_port.h"

struct RecordedBox {
  bool owned;
  std::string text;
  std::string caption;
  int style;
};

class RecordingUi : public UiPort {
 public:
  RecordingUi();            // installs itself as the active UI
  ~RecordingUi() override;  // restores the previous one

  int MessageBox(bool owned, const char* text, const char* caption, int style) override;

  std::deque<int> answers;  // scripted answers for the next boxes
  std::vector<RecordedBox> boxes;

 private:
  UiPort* previous;
};
