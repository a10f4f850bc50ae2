#include "shell/term/window_state.h"

#include "port/ui_port.h"

// The window as designed: the counters read "0"; the result-mode buttons and
// the list are hidden and disabled, the progress bar disabled; everything
// else shown and enabled.
WindowState::WindowState() {
  texts[IDC_COUNTER1] = "0";
  texts[IDC_COUNTER2] = "0";
  for (int id : {IDC_EXIT, IDC_REPAIR, IDC_UPDATE, IDC_RESULTS}) {
    shown[id] = false;
    enabled[id] = false;
  }
  enabled[IDC_PROGRESS] = false;
}

const std::string& WindowState::Text(int control) const {
  static const std::string empty;
  auto it = texts.find(control);
  return it == texts.end() ? empty : it->second;
}

bool WindowState::Shown(int control) const {
  auto it = shown.find(control);
  return it == shown.end() ? true : it->second;
}

bool WindowState::Enabled(int control) const {
  auto it = enabled.find(control);
  return it == enabled.end() ? true : it->second;
}
