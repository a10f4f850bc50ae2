// The lines the terminal shows: the main window as a compact block during a
// run, the result list with its buttons in result mode, and the message box
// or password prompt below them. Every line is made safe and fits width.
#pragma once

#include <string>
#include <vector>

#include "shell/term/window_state.h"

// The main window's caption.
extern const char kCaption[];

// The block of a run: caption, the two title lines, the two labelled
// counters, the current item, the progress bar with its percentage text, and
// the Cancel/Close button when it is shown.
std::vector<std::string> RunBlockLines(const WindowState& w, int width);

// List lines result mode shows at once: the whole list when it fits,
// else what room leaves (rows of the terminal minus the caption, the button
// line and `reserved` lines of a box below), at most 15 unless maximized.
int ResultListRows(const WindowState& w, int rows, int reserved);
// Result mode: caption, list_rows lines of the list around the selection
// (w.top is moved so that the cursor stays in view), and the buttons.
std::vector<std::string> ResultLines(WindowState& w, int width, int list_rows);

// A message box: caption, text wrapped to width, the key choices.
std::vector<std::string> BoxLines(const char* text, const char* caption, int style, int width);
// The password prompt.
std::vector<std::string> PromptLines(const char* caption, const char* cancel_text, int width);

// "0:12 elapsed" and, once percent is above 0, ", about 0:15 left": the time
// left as the time so far stretched over what the percentage still lacks.
// Minutes and seconds, with hours in front from the first hour on.
std::string TimingText(long long elapsed_ms, unsigned short percent);

// A safe text wrapped at blanks into lines of at most width columns; longer
// words are cut.
std::vector<std::string> WrapSafe(const std::string& safe, int width);

// What a run leaves on record when nobody watches: the title lines, the
// counters with their labels and the current item or end text.
std::vector<std::string> SummaryLines(const WindowState& w);
// The result list, one safe line per list line.
std::vector<std::string> ListLines(const WindowState& w);
