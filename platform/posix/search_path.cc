/*
 * Answers SENTRINE_PATH straight from the environment, null when unset.
 */
#include "platform/search_path.h"

#include <cstdlib>

const char* SystemSearchPath() { return std::getenv("SENTRINE_PATH"); }
