// The reference reading plus what the walk's progress percentage needs on
// POSIX: the percentage adds up the size of every file the walk meets, and
// a POSIX directory listing gives no sizes, so every file that is not
// selected (and so never opened) costs a status query of its own. This is
// the least a walk under that rule does: the reference's reading of the
// selected files (first and last 4096 bytes, or all of a file of at most
// 8192; with whole_com_exe one more whole read of each COM and EXE file)
// and one fstatat of each other file.
#pragma once

#include <string>

// Walks tree once; answers the seconds taken, or a negative value when the
// tree cannot be opened.
double TimeStatusReference(const std::string& tree, bool whole_com_exe);
