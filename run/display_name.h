// Shortening a path for the one-line current-item display.
#pragma once

#include <cstddef>

// A name of more than 36 characters with at least two backslashes and at
// least one more path element between the second backslash and its last
// element becomes, in place, the text up to the second backslash, "...\"
// and the last element: C:\WINDOWS\SYSTEM\IOSUBSYS\SCSIPORT.PDR gives
// C:\WINDOWS\...\SCSIPORT.PDR. Other names stay as they are. A short middle
// element makes the text longer ("C:\LONGDIR\X\NAME" gains two
// characters), so the rewrite is made only when it fits in size bytes.
void ShortenForDisplay(char* name, std::size_t size);

// Bytes a display copy of a path needs so that every name of up to 259
// characters can be shortened.
const std::size_t DISPLAY_NAME_BUFFER = 260 + 4;

// The width of the window's one-line control, in characters.
const std::size_t DISPLAY_LINE = 36;

// A name still longer than DISPLAY_LINE keeps its file name whole and cuts
// its directory part to the start that fits, followed by "...\":
// C:\PROGRAMS AND TOOLS\...\INSTALLER.EXE becomes C:\PROGRAMS AND
// TOO...\INSTALLER.EXE (36 characters). A file name too long for the line
// keeps only the drive before it (C:\...\NAME). The text only ever gets
// shorter; names without a backslash stay as they are.
void FitDisplayLine(char* name);

// The callbacks' display text: name copied into out (DISPLAY_NAME_BUFFER
// bytes), shortened there and fitted to the line. The caller's text is left
// alone, whatever the size of its buffer.
void DisplayName(const char* name, char* out);
