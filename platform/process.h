// Starting a program and waiting for it, without a shell.
#pragma once

// Runs program with the given arguments (argv[0] first, null-terminated) and
// waits. Answers its exit code, 128 + the signal number when a signal ended
// it, or -1 when it could not be started. program is a DOS or host path; no
// search path and no shell are involved.
int StartAndWait(const char* program, const char* const* argv);
