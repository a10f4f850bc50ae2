// The pump that keeps the window responsive during long work: the engine,
// the repair code and the progress callbacks call it.
#pragma once

#include "engine/engine.h"

// Handles input that is already waiting and returns at once; never waits.
// The argument only says who calls.
void Slice(SLICES);
