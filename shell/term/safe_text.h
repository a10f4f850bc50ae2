// Making outside text safe for a terminal. File names, the alert text and
// message texts may hold control characters or whole escape sequences; sent
// raw they would move the cursor, change colours or retitle the window. Every
// text is shown with such bytes written out as visible escapes instead.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// text on one line: tab, line feed and carriage return become \t, \n, \r;
// other control bytes (C0, DEL), UTF-8 encoded C1 controls, the Unicode
// bidirectional controls and line separators, and bytes that are not part of
// well-formed UTF-8 become \xNN. Printable ASCII and
// well-formed UTF-8 characters pass unchanged.
std::string SafeText(const char* text);
// The same for a text laid out on several lines (a message-box body): split
// at line feeds, a carriage return before a line feed dropped, each line made
// safe as above.
std::vector<std::string> SafeLines(const char* text);

// Display columns of a safe text: one per character, two for the wide
// characters of the East Asian scripts, full-width forms and emoji.
std::size_t DisplayWidth(const std::string& safe);
// The safe text cut to at most width columns, never inside a character or an
// escape.
std::string FitWidth(const std::string& safe, std::size_t width);
