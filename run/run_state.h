// The run driver's process-wide state: the flags the window handlers and the
// progress callbacks share, the verify handle kept for the result list, and
// the two counters shown in the main window.
#pragma once

#include "config/run_settings.h"

class HFINGERFILE;
class OrvelProgressBar;

// The stop-and-close flag: during a run nonzero asks the engine to stop;
// after it, lets the next close request really close the window.
extern int exit_pressed;
// 1 when the verify run found anything.
extern int files_changed;
// The verify run's engine handle, kept for the result list until the window
// goes.
extern HFINGERFILE* hfinger;
// The platform kind (WIN32_TYPE, platform/disk.h).
extern int WinType;
// The command line holds "/!lfs": end at once when a verify finds nothing.
extern int lfs_mode;
// "/show=max": the result window is shown maximized.
extern int show_maximized;
// "/WAIT=seconds": how long a run that finds its database held by another
// run waits for it to end (run/database_wait.h); 0 not at all.
extern int database_wait_seconds;
// The progress bar during a run, else null.
extern OrvelProgressBar* pProgressBar;
// The program file as started, and the name its message file knows it by.
extern char selfname[PATH_BUFFER];
extern const char* program_name;
// 1 once the run has ended without doing its job: stopped, refused,
// cancelled at a question, or failed. The terminal program then ends with
// code 1 (the window program keeps its own codes).
extern int run_not_done;
// Finding lines of the result list not yet repaired or accepted; a verify
// run leaving any ends the terminal program with code 3.
extern int findings_open;
// The counters of controls 103 and 104.
extern unsigned long first_counter, second_counter;

// Puts the state above back to its start (the handle is not destroyed).
void ResetRunForTests();
