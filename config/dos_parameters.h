// The switch parser bound to the process command line (config/command_line.h).
#pragma once

#include "config/parameters.h"

class DOSParameters : public Parameters {
 public:
  // Takes the command line's arguments and parses them against the table
  // (no profile file unless "/INI=" names one). The program's constructor.
  explicit DOSParameters(const SYM_ENTRY* table);
  // Takes the command line's arguments without parsing them.
  DOSParameters();

  // Puts the process command line, without the program name and the spaces
  // after it, into the argument text.
  void GetCommandLineA();
  // Puts text into the argument text.
  void SetCommandLine(const char* text) { SetArgText(text); }
};
