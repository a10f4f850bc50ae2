// Starting a program with CreateProcessA and waiting for it. The command
// line is built from the arguments by the quoting rules the C runtime's
// start-up reads back, so each argument reaches the program whole, blanks
// and quotes included; no shell is involved.
#include "platform/process.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/drive_redirect.h"

namespace {

void AppendQuoted(const char* arg, std::string* line) {
  const std::string a(arg);
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) {
    *line += a;
    return;
  }
  *line += '"';
  std::size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    line->append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    *line += c;
  }
  line->append(2 * backslashes, '\\');  // before the closing quote
  *line += '"';
}

}  // namespace

int StartAndWait(const char* program, const char* const* argv) {
  if (!program || !argv || !argv[0]) return -1;
  std::string line;
  for (const char* const* a = argv; *a; ++a) {
    if (a != argv) line += ' ';
    AppendQuoted(*a, &line);
  }
  std::vector<char> writable(line.begin(), line.end());
  writable.push_back(0);
  STARTUPINFOA start;
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  start.dwFlags = STARTF_FORCEONFEEDBACK;
  PROCESS_INFORMATION info;
  std::string room;
  if (!CreateProcessA(W32Path(program, &room), writable.data(), nullptr, nullptr, FALSE,
                      CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &start, &info))
    return -1;
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL got = GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return got ? static_cast<int>(code & 0x7FFFFFFF) : -1;
}
