// The start-up memory check through the kit's memory scanner, and the
// resident guard's switch.
#pragma once

// 0 when memory is clean, else a nonzero code (1 when the scanner is missing,
// cannot be started or leaves no readable result).
unsigned short CheckMemory();
// 1 when the program was started and has ended, 0 when it cannot be started.
int ExecuteAndWait(const char* program, const char* command_line);
// One call into the resident guard; nothing relies on its outcome.
int TSRSwitch(char function, char argument, unsigned short* status);
// Switches the guard back on; registered to run at process exit.
void TurnGuardBackOn();
