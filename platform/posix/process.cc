// Starting a program without a shell: the arguments reach it as they are,
// so no character in them can change what runs.
#include "platform/process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "platform/posix/dos_path.h"

extern char** environ;

int StartAndWait(const char* program, const char* const* argv) {
  if (!program || !argv || !argv[0]) return -1;
  std::string native;
  if (!DosPathToNative(program, &native) || native.empty()) return -1;
  pid_t pid;
  // posix_spawn takes char* const[] for historical reasons; it does not
  // modify the strings.
  if (posix_spawn(&pid, native.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
