// The three readers that turn the parsed switches (`arguments`) into the run
// settings of config/run_settings.h, at three moments of a run. Each builds
// `arguments` from the process command line when it is still null.
#pragma once

// The extension patterns checked when no /EXE= is given, in their order.
const int kDefaultExtensionCount = 13;
extern const char* const kDefaultExtensions[kDefaultExtensionCount];

// At start-up: "/?" (ends the process), "/NM", "/EXTERROR", "/DEBUG". Answers 1.
int ReadIntegrityCheckParameters();
// Before the run: every setting, create or verify run included. Answers 1 to
// go on, 0 when the user cancelled at the question about unusable switches
// (or the switches could not be parsed for want of memory).
int ReadParameters();
// In a verify run, after the stored settings were loaded: applies again the
// switches the stored settings must not mask. Answers 1.
int ReadNonMaskableParameters();

// Warns (message box, message 117 with the letter, caption 45) about the
// first entry of the stored start-point list whose drive letter occurs
// nowhere in the requested list. Empty entries are skipped.
void CheckDrives(const char* stored, const char* requested);

// Ends the process at once with exit code 0; no help text is shown.
[[noreturn]] void DisplayHelp();

// The number of a switch value the way atoi reads it (leading blanks, a
// sign, digits), modulo 65536.
unsigned short SwitchNumber(const char* value);
