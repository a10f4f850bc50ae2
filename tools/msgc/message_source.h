// The source of the message file: plain UTF-8 text, one entry per line.
//
//   # a comment; blank lines are skipped
//   version 1.05
//   0 TITLE Sentrine II  Version %s
//   0x8000 SHARED_TEXT Text shared by the kit
//
// An entry is a number (decimal, or hexadecimal after "0x"), one blank or
// tab, a name (capitals, digits and '_'; each name once), one blank or tab,
// and the text to the end of the line, taken as it stands except for
// the escapes \n, \r, \t and \\. Numbers below 0x8000 are the program's own
// texts (section "SN"), numbers from 0x8000 on the shared texts; numbers not
// listed become empty texts. A number and a name alone are an empty text. The version
// line is required once.
#pragma once

#include <string>
#include <vector>

#include "msgfile/message_writer.h"

struct MessageName {
  std::string name;
  unsigned number;
};

// Parses the source into contents (texts in code page 850) and, when names
// is given, the entries' names in source order. On a fault answers 0 with
// "line N: what is wrong" in error.
int ParseMessageSource(const std::string& source, MessageFileContents* contents, std::string* error,
                       std::vector<MessageName>* names = nullptr);

// A C++ header naming every message: DB_CANNOT_BE_MADE becomes the
// constant kMsgDbCannotBeMade of enum MessageId.
std::string MessageIdsHeader(const std::vector<MessageName>& names);
