// The whole run of the program, from the start-up checks to the clean-up.
#pragma once

#include <string>

// Results of SubSentrine.
enum SUBSENTRINE_RESULT {
  SUB_DONE = 0,          // the run took place, or was cancelled in an orderly way
  SUB_BAD_MESSAGES = 1,  // the message file is unusable
  SUB_MEMORY_CHECK = 2,  // the memory check failed
  SUB_NO_MEMORY = 100,   // the memory managers report failure
  SUB_REFUSED = 255,     // the setup check refused, or no such run
};

// The directory of the message file, with its trailing separator; empty
// (the default) for the program's own directory. A front end sets it when
// the program runs installed and its message file is kept with the data.
extern char messages_dir[260];
// The message file a run opens: "MESSAGES.DRV" in messages_dir, else in the
// program's directory.
std::string MessageFilePath();

// The run. A nonzero result ends the program at once.
unsigned char SubSentrine();
// Fills selfname and selfpath from the program file (argv0 when the platform
// cannot say where it is).
void GetSelfPath(const char* argv0);
