// Report lines made safe: a file name may hold control characters (escape
// sequences, carriage returns, line feeds) that would hide findings from a
// reader of the report or forge lines of it.
#pragma once

#include <string>

// text with every control byte (0x00-0x1F and 0x7F) written as \xNN (two
// lower-case hex digits, as the terminal shows them); every other byte,
// and so every ordinary name, is kept byte for byte.
std::string ReportSafe(const std::string& text);
