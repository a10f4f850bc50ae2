// The switches the window looks for on its own in the raw command line,
// lower-cased, before the switch parser runs.
#pragma once

struct ShowSwitches {
  int start_show;   // how the window is first shown
  int result_show;  // how the result window of a verify run is shown
  bool lfs;         // "/!lfs": end at once when a verify finds nothing
  bool no_cancel;   // "/nocancel": no Cancel and no close during the run
};

// given_show: the show state the program was started with. Of the "/show="
// forms the first in this order that the text contains decides:
// "/show=minnoactive", "/show=max" (only the result window), "/show=min",
// "/show=hide".
ShowSwitches ReadShowSwitches(const char* lowered_command_line, int given_show);
