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

class File;

// 1 when the run checks the file: IsExecutable by its name, or, with
// programs_by_content ("/EXECFILES"), when it is a program by what it is:
// it has an execute bit, or begins with an ELF ("\x7fELF"), script ("#!")
// or DOS and Windows ("MZ") header. Reads at most the first four bytes, and
// only of files the name does not select.
int IsSelectedFile(File& file);

// Whether the bytes a file begins with are one of those headers.
int HasProgramHeader(const unsigned char* bytes, unsigned long n);
