// Where the DOS search path of the checked system comes from.
#pragma once

// The search path text as the system keeps it (null when there is none):
// PATH on Windows; on POSIX the variable SENTRINE_PATH, since the POSIX
// PATH is not a DOS search path.
const char* SystemSearchPath();
