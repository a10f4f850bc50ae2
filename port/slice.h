// The pump that keeps the window responsive during long work: the engine,
// the repair code and the progress callbacks call it.
#pragma once

// Argument of Slice; carries no behaviour. The engine passes SLICE_ENGINE,
// the progress callbacks SLICE_CALLBACK.
enum SLICES { SLICE_ENGINE = 1, SLICE_CALLBACK = 5 };

// Handles input that is already waiting and returns at once; never waits.
// The argument only says who calls.
void Slice(SLICES);
