/*
 * Gives the running program's full path, or argv0 when that path is unavailable or exceeds 259
 * characters.
 */
#include "platform/program_file.h"

#include <windows.h>

#include <cstring>

int ProgramFile(const char* argv0, char* out) {
  char buf[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n > 0 && n < 260) {
    std::memcpy(out, buf, n + 1);
    return 1;
  }
  if (!argv0 || std::strlen(argv0) >= 260) return 0;
  std::strcpy(out, argv0);
  return 1;
}
