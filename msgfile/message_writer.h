// Builds message file images: used by the message compiler (tools/msgc) and
// by tests that need a message file, good or deliberately damaged.
#pragma once

#include <string>
#include <vector>

#include "msgfile/messages.h"
#include "msgfile/program_check.h"

struct MessageCheckEntry {
  std::string name;  // program name, compared without regard to case
  ProgramCheckValue value;
};

struct MessageFileContents {
  unsigned char major = PROGRAM_VERSION_MAJOR;
  unsigned char minor = PROGRAM_VERSION_MINOR;
  std::vector<std::string> shared;  // texts 0x8000, 0x8001, ... (OEM bytes)
  std::vector<std::string> own;     // texts 0, 1, ... of the program's section
  unsigned short own_section = MESSAGES_SECTION_SN;
  std::vector<MessageCheckEntry> checks;
};

// The plain (unscrambled) image with K still 0; empty when a text or a
// program name is longer than 254 bytes or a name is empty.
std::string BuildPlainMessageImage(const MessageFileContents& contents);
// Sets K to the 16-bit sum of the bytes from offset 50 on and scrambles them.
// The image must be at least 50 bytes long.
void SealMessageImage(std::string* image);
// BuildPlainMessageImage, then SealMessageImage; empty on a bad text.
std::string BuildMessageFile(const MessageFileContents& contents);
