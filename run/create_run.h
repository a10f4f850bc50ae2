// The create run: start points, drive test, password, the engine's create
// call with its progress display, and the question about an existing
// database.
#pragma once

#include "engine/engine.h"

// 1 when a database was built, 0 otherwise.
int DoMakeList();
// The create run's progress callback.
void CreateSlice(unsigned short percent, char* name, STATUS status, HFINGERFILE* h);
