// The character sets of the message file. Texts are stored in the OEM code
// page 850 (the DOS code page for Western European languages, a superset of
// what English texts need) and handed to the program in the Windows code
// page 1252, the way the platform's OEM-to-ANSI conversion does it on a
// Western system. Characters 1252 lacks (box drawing, shades) become their
// nearest ASCII look-alike.
#pragma once

#include <cstddef>

// The Unicode code point of OEM byte b.
unsigned OemToUnicode(unsigned char b);
// The OEM byte for a Unicode code point; -1 when code page 850 cannot hold
// it. Control characters other than tab, line feed and carriage return are
// refused too.
int UnicodeToOem(unsigned code_point);
// Converts n OEM bytes to the Windows character set in place.
void OemToAnsi(char* text, std::size_t n);
