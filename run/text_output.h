// The program's text-output routines: the title lines of the main window and
// the line-output channel. The windowed program does not display the line
// channel, so OutputLine and Summary show nothing; they keep the texts the
// program would send there (message 44 when the memory managers fail).
#pragma once

// Where VarMessage puts a text. Plain ints, as the callers pass them.
typedef int OUTPUTLOCATION;
typedef int OUTPUTWINDOW;
const OUTPUTLOCATION OUTPUT_AT_WINDOW = 1;  // with the title lines
const OUTPUTLOCATION OUTPUT_AT_LINES = 7;   // with the line-output channel
const OUTPUTWINDOW OUTPUT_TITLE1 = 1;       // control 100
const OUTPUTWINDOW OUTPUT_TITLE2 = 2;       // control 101
const OUTPUTWINDOW OUTPUT_LINES = 6;        // the line-output channel

// Formats the text (at most 255 characters) and shows it in the selected
// title line; any other window shows nothing. A format from the message file
// may only hold the insertions of its message (msgfile/message_insertions.h).
void VarMessage(OUTPUTLOCATION location, OUTPUTWINDOW window, const char* format, ...);

// A line for the line-output channel: "%s\n\r".
void OutputLine(const char* text);
void OutputLine(unsigned short number);
// The same with two blanks before the text: "%s%s\n\r".
void Summary(const char* text);
void Summary(unsigned short number);
