// The exclusion list file: one directory per line, written as the walk names
// directories (full path, no trailing backslash; a root is "C:"). Carriage
// returns are dropped; a line ends at a line feed, the end of the file, a NUL
// or any other control character but TAB, or after len - 1 characters (the
// rest continues as the next line).
#pragma once

#include <cstdio>

// The next character of f, carriage returns skipped; EOF at the end.
int gc(std::FILE* f);
// Nonzero for the characters that end a line and the end of input: -2,
// EOF (-1), NUL and line feed.
int isterm(int c);
// Reads one line into buf (len bytes, always terminated; the ending
// character is not stored) and answers the last character read.
int getline(std::FILE* f, char* buf, int len);

// 1 when the exclusion list file names dirname (case-blind, whole line).
// The file is read afresh on every call; a file that cannot be opened
// excludes nothing.
int ExcludedByListFile(const char* list_file, const char* dirname);
