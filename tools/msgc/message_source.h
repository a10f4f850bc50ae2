// The source of the message file: plain UTF-8 text, one entry per line.
//
//   # a comment; blank lines are skipped
//   version 1.05
//   0 Sentrine II  Version %s
//   0x8000 Text shared by the kit
//
// An entry is a number (decimal, or hexadecimal after "0x"), one blank or
// tab, and the text to the end of the line, taken as it stands except for
// the escapes \n, \r, \t and \\. Numbers below 0x8000 are the program's own
// texts (section "SN"), numbers from 0x8000 on the shared texts; numbers not
// listed become empty texts. A number alone is an empty text. The version
// line is required once.
#pragma once

#include <string>

#include "msgfile/message_writer.h"

// Parses the source into contents (texts in code page 850). On a fault
// answers 0 with "line N: what is wrong" in error.
int ParseMessageSource(const std::string& source, MessageFileContents* contents, std::string* error);
