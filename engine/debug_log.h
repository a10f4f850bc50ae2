// The "/DEBUG" trace: every visited file's path, one line each, in
// "DEBUG.DAT" in the current directory.
#pragma once

// Appends text and "\r\n" to "DEBUG.DAT". The first call of the process
// empties the file. Nothing is written when it cannot be opened.
void DDebug(const char* text);
// The next DDebug empties the file again (engine reset).
void ResetDebugLog();
