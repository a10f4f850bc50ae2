/*
 * Finds the running program's path from /proc, then from argv0 resolved, then from argv0 as given,
 * accepting only what fits 260 bytes with its terminator.
 */
#include "platform/program_file.h"

#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>

int ProgramFile(const char* argv0, char* out) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0 && n < 260) {
    buf[n] = 0;
    std::strcpy(out, buf);
    return 1;
  }
  if (argv0 && realpath(argv0, buf) && std::strlen(buf) < 260) {
    std::strcpy(out, buf);
    return 1;
  }
  if (!argv0 || std::strlen(argv0) >= 260) return 0;
  std::strcpy(out, argv0);
  return 1;
}
