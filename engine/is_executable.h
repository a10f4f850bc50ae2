// The executable-file test: which files the create run signs and the verify
// run compares.
#pragma once

// 1 when the file name (without directory) is selected by the extension
// patterns of EXE_extensions and is not one of the names that are never
// examined. The extension (after the last '.') is upper-cased in place.
int IsExecutable(char* name);
// 1 when ext matches pattern: '*' matches whatever remains, '?' exactly one
// character, anything else itself; both must end together. A pattern
// without wildcards must equal ext.
int MatchExtension(const char* pattern, const char* ext);
