/*
 * Fills the argument text from the stored command line and parses it when given a table.
 */
#include "config/dos_parameters.h"

#include "config/command_line.h"

DOSParameters::DOSParameters(const SYM_ENTRY* table) {
  GetCommandLineA();
  if (valid) ParseCLI(table, nullptr);
}

DOSParameters::DOSParameters() { GetCommandLineA(); }

void DOSParameters::GetCommandLineA() { SetArgText(SkipProgramName(ProcessCommandLine())); }
