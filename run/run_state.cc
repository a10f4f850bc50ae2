/*
 * Defines the run's shared globals with their start values; ResetRunForTests repeats each value by
 * hand, so a changed initializer must be changed there too.
 */
#include "run/run_state.h"

#include <cstring>

#include "platform/disk.h"

int exit_pressed = 0;
int files_changed = 0;
HFINGERFILE* hfinger = nullptr;
int WinType = WIN32_TYPE_NT;
int lfs_mode = 0;
int show_maximized = 0;
int database_wait_seconds = 0;
OrvelProgressBar* pProgressBar = nullptr;
char selfname[PATH_BUFFER];
const char* program_name = "WSENTR32";
unsigned long first_counter = 0, second_counter = 0;
int run_not_done = 0;
int findings_open = 0;

void ResetRunForTests() {
  exit_pressed = 0;
  files_changed = 0;
  hfinger = nullptr;
  WinType = WIN32_TYPE_NT;
  lfs_mode = 0;
  show_maximized = 0;
  database_wait_seconds = 0;
  pProgressBar = nullptr;
  // Clears the whole buffer, matching the zeroed start that static storage gives it.
  std::memset(selfname, 0, sizeof selfname);
  program_name = "WSENTR32";
  first_counter = second_counter = 0;
  run_not_done = 0;
  findings_open = 0;
}
