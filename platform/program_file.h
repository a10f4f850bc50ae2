// The program's own executable file.
#pragma once

// Writes the full path of the running program's file into out (260 bytes);
// argv0 is the first element of the argument vector, used when the platform
// cannot say. 1 on success.
int ProgramFile(const char* argv0, char* out);
