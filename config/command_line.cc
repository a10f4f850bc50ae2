/*
 * Keeps one process-wide command line text and turns an argument vector into such a text. Both
 * setters replace the text behind Stored(), and SkipProgramName lets a reader step over the name
 * that JoinCommandLine puts in front.
 */
#include "config/command_line.h"

#include <cstring>

namespace {

std::string& Stored() {
  static std::string text;
  return text;
}

std::string QuoteArgument(const std::string& arg) {
  if (arg.empty()) return "\"\"";
  if (arg.find('"') != std::string::npos) return arg;
  const std::size_t blank = arg.find_first_of(" \t\n");
  const std::size_t sep = arg.find_first_of("=:");
  // find_first_of gives npos, the largest value, when there is no blank, so the comparison then
  // holds. In "/N5 x=1" the blank at 3 comes before the "=" at 5, and the argument is quoted
  // whole.
  if (arg[0] == '/' && sep != std::string::npos && sep < blank) {
    const std::string value = arg.substr(sep + 1);
    if (value.find_first_of(" \t\n/") == std::string::npos) return arg;
    return arg.substr(0, sep + 1) + '"' + value + '"';
  }
  if (blank == std::string::npos) return arg;
  return '"' + arg + '"';
}

}  // namespace

void SetProcessCommandLine(const char* text) { Stored() = text ? text : ""; }

void SetProcessCommandLine(int argc, const char* const* argv) { Stored() = JoinCommandLine(argc, argv); }

// The pointer goes stale at the next SetProcessCommandLine.
const char* ProcessCommandLine() { return Stored().c_str(); }

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string out = "\"";
  if (argc > 0 && argv[0]) {
    for (const char* p = argv[0]; *p; ++p) {
      // A quote inside the name would end the quoting early for SkipProgramName.
      if (*p != '"') out += *p;
    }
  }
  out += '"';
  for (int i = 1; i < argc; ++i) {
    out += ' ';
    out += QuoteArgument(argv[i] ? argv[i] : "");
  }
  return out;
}

const char* SkipProgramName(const char* command_line) {
  const char* p = command_line;
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
    } else if (*p == ' ' && !quoted) {
      break;
    }
  }
  while (*p == ' ') ++p;
  return p;
}
