/*
 * Lower-cases a copy of the command line and finds each switch by plain substring search.
 */
#include "shell/term/raw_switches.h"

#include <cctype>
#include <string>

RawSwitches ReadRawSwitches(const char* command_line) {
  std::string lowered = command_line ? command_line : "";
  for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&](const char* s) { return lowered.find(s) != std::string::npos; };
  RawSwitches r;
  r.lfs = has("/!lfs");
  r.no_cancel = has("/nocancel");
  // "/show=minnoactive" anywhere leaves show_max false, even beside "/show=max".
  if (!has("/show=minnoactive")) r.show_max = has("/show=max");
  return r;
}
