// What the terminal shows of the main window: the controls' texts and
// states as the run driver set them, the progress position and the result
// list with its cursor. The Win32 window keeps the same in its controls.
#pragma once

#include <map>
#include <string>
#include <vector>

struct WindowState {
  WindowState();

  // Control texts, raw as the run driver gave them (made safe when drawn).
  std::map<int, std::string> texts;
  std::map<int, bool> shown;
  std::map<int, bool> enabled;
  unsigned short progress = 0;
  // Beside the percentage: the run's time so far and, once the percentage
  // allows an estimate, the time left (TimingText).
  std::string timing;

  std::vector<std::string> list;
  int selection = -1;  // the selected line, -1 for none
  int caret = 0;       // where the cursor moves from when nothing is selected
  int top = 0;         // first list line on screen

  // Said in the result list's button line until the next key: why a key did
  // nothing.
  std::string note;

  bool result_mode = false;
  bool maximized = false;  // result mode uses the terminal's whole height

  const std::string& Text(int control) const;
  bool Shown(int control) const;
  bool Enabled(int control) const;
  // Shown and enabled: the button can be pressed.
  bool Usable(int control) const { return Shown(control) && Enabled(control); }
};
