/*
 * Runs work in forked children and collects how they ended. In RunAndKill the child reports
 * through a pipe while the parent counts bytes, waits, kills, reaps and then drains what is left
 * in the pipe. ExitCodeOfChild needs no pipe and only passes on an exit code.
 */
#include "tests/support/killed_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

// 1 with a byte, 0 at the end of the pipe, -1 when none came in time.
int ReadByte(int fd, unsigned char* out, int timeout_ms) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return -1;
  const ssize_t n = read(fd, out, 1);
  return n == 1 ? 1 : n == 0 ? 0 : -1;
}

}  // namespace

EndedWithScope::~EndedWithScope() {
  // A pid of 0 would make kill signal the caller's whole process group.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

KilledChild RunAndKill(const std::function<void(int report_fd)>& work, unsigned reports,
                       std::chrono::microseconds then, std::chrono::milliseconds patience) {
  KilledChild result;
  int progress[2];
  if (pipe(progress) != 0) return result;
  const pid_t child = fork();
  if (child == -1) {
    close(progress[0]);
    close(progress[1]);
    return result;
  }
  if (child == 0) {
    close(progress[0]);
    work(progress[1]);
    // _exit skips the exit handlers and stream flushing inherited from the test process.
    _exit(0);
  }
  result.started = true;
  // While the parent held its own write end, the pipe would never report its end after the child's
  // death.
  close(progress[1]);
  result.reported = true;
  unsigned char byte = 0;
  for (unsigned i = 0; i < reports && result.reported; ++i) {
    result.reported = ReadByte(progress[0], &byte, static_cast<int>(patience.count())) == 1;
    if (result.reported) result.reports.push_back(byte);
  }
  if (result.reported) std::this_thread::sleep_for(then);
  kill(child, SIGKILL);
  int wstatus = 0;
  // Bytes written before the death stay in the pipe, so they can still be read after the child is
  // reaped.
  waitpid(child, &wstatus, 0);
  while (ReadByte(progress[0], &byte, 1000) == 1) result.reports.push_back(byte);
  close(progress[0]);
  result.killed = WIFSIGNALED(wstatus);
  if (WIFEXITED(wstatus)) result.exit_code = WEXITSTATUS(wstatus);
  return result;
}

int ExitCodeOfChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) _exit(work());
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
