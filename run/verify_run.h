// The verify run: open the database, check the password, compare the system
// sectors and the files, report, and switch the window to result mode.
#pragma once

#include "engine/engine.h"

void DoVerifyChecksums();
// The verify run's progress callback.
void VerifySlice(unsigned short percent, char* name, STATUS status, HFINGERFILE* h);
