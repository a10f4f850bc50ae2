// Starting a program and waiting for it, without a shell.
#pragma once

// Runs program with the given arguments (argv[0] first, null-terminated) and
// waits. Answers its exit code, or -1 when it could not be started.
int StartAndWait(const char* program, const char* const* argv);
