// The switches the main window looks for on its own in the raw command line,
// in any letter case, before the switch parser runs.
#pragma once

struct RawSwitches {
  bool lfs = false;        // "/!lfs": end at once when a verify finds nothing
  bool show_max = false;   // "/show=max": the result list is shown maximized
  bool no_cancel = false;  // "/nocancel": no Cancel and no close during the run
};

// Tests the lower-cased command line. Of the "/show=" forms the first that
// the text contains decides, the longer "/show=minnoactive" before its
// prefix "/show=min".
RawSwitches ReadRawSwitches(const char* command_line);
