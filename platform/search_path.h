// The DOS search path of the checked system, for the companion check: on
// Windows the PATH variable, on POSIX SENTRINE_PATH (empty when unset: the
// host's PATH is not a DOS search path).
#pragma once

#include <cstddef>

// Copies the search path into out (size bytes, always terminated; a longer
// value is cut). Answers 1 when the whole value fitted.
int SystemSearchPath(char* out, std::size_t size);
