// Report lines made safe: a file name may hold control characters (escape
// sequences, carriage returns, line feeds) that would hide findings from a
// reader of the report or forge lines of it.
#pragma once

#include <string>

// text with every control byte written as \xNN (two lower-case hex digits,
// as the terminal shows them): the C0 bytes 0x00-0x1F and 0x7F; the C1
// controls U+0080 to U+009F written in UTF-8 (both bytes); and the bytes
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which the report's code page (the
// Windows code page 1252 the message texts are in) has no character for.
// A double-byte character of the installed double-byte code page is kept
// whole; every other byte, and so every ordinary name, byte for byte.
std::string ReportSafe(const std::string& text);
