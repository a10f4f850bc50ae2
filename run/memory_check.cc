/*
 * Runs the memory scanner as a child process and takes its answer from a temporary file, and
 * passes switch calls to the resident guard. CheckMemory builds one command line, ExecuteAndWait
 * splits it into arguments, and the first character of the result file decides the answer.
 */
#include "run/memory_check.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/guard.h"
#include "platform/process.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"

namespace {

// Splits a command-line text into words at blanks; a stretch in double
// quotes stays one word (without its quotes).
std::vector<std::string> SplitCommandLine(const char* text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      // A quote opens a word even when nothing follows, so "" gives an empty argument. Quotes
      // inside a word join its parts: a"b c"d becomes the one word ab cd.
      in_word = true;
    } else if (*p == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += *p;
      in_word = true;
    }
  }
  // The last word has no blank after it to end it, so it is added here.
  if (in_word) words.push_back(word);
  return words;
}

}  // namespace

int ExecuteAndWait(const char* program, const char* command_line) {
  std::vector<std::string> words = SplitCommandLine(command_line);
  std::vector<const char*> argv;
  argv.push_back(program);
  // argv holds pointers into words, so words must stay unchanged until StartAndWait returns.
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  // Every result from 0 up counts as success, so the child's verdict is not seen here; CheckMemory
  // reads it from the file.
  return StartAndWait(program, argv.data()) >= 0 ? 1 : 0;
}

unsigned short CheckMemory() {
  char scanner[PATH_BUFFER + 16];
  // The two parts are joined without a separator, so selfpath has to end with one.
  std::snprintf(scanner, sizeof scanner, "%s%s", selfpath, "QUORIX32.EXE");
  if (!Exist(scanner)) return 1;
  char result_file[PATH_BUFFER];
  if (!CreateTempFile("MEM", result_file)) return 1;
  // A name with blanks (a temporary directory under a Windows profile) is
  // quoted, so that it stays one argument.
  const bool blanks = std::strchr(result_file, ' ') != nullptr;
  std::string command =
      std::string(" /WINMEM C: /WINSAFE /CF=") + (blanks ? "\"" : "") + result_file + (blanks ? "\"" : "");
  // The answer starts at 1 and changes only when a digit was read: '0' gives 0, '3' gives 3, and
  // an empty file leaves 1.
  unsigned short answer = 1;
  if (ExecuteAndWait(scanner, command.c_str())) {
    W32FileReadOnly result(result_file, -1);
    unsigned char first = 0;
    if (result.OpenRead() && result.Read(&first, 1) == 1 && first >= '0' && first <= '9')
      answer = (unsigned short)(first - '0');
    // Closed before the removal, as Windows normally refuses to delete a file that is still open.
    result.Close();
  }
  PlatformRemove(result_file);
  return answer;
}

int TSRSwitch(char function, char argument, unsigned short* status) {
  if (GetWin32Type(nullptr, 0) == 1) {
    *status = 0;
    return 0;
  }
  return CallGuard(function, argument, status);
}

void TurnGuardBackOn() {
  unsigned short status = 0;
  // The results are dropped, so a call that fails does not keep the later ones from being made.
  for (char f : {'R', 'G', 'A', 'C'}) TSRSwitch(f, '?', &status);
}
