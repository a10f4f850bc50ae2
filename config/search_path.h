// The DOS search path of the checked system, for the companion check.
#pragma once

#include <cstddef>

// Copies the search path into out (size bytes): PATH on Windows,
// SENTRINE_PATH elsewhere (the POSIX PATH is no DOS search path). Unset:
// empty. A longer text keeps only the whole ";"-separated entries that fit.
void LoadSearchPath(char* out, std::size_t size);
// The same rule on a given text (null: empty).
void FitSearchPath(const char* text, char* out, std::size_t size);
