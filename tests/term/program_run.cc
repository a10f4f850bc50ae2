/*
 * Starts the program under test in a forked child and collects its output and exit code. One route
 * gives the child a new session and two pipes, and blocks until both pipes reach end of file and
 * the child is reaped. The other keeps a pseudo-terminal open between calls: waiting for text or
 * for the end both go through ReadSome, which appends to screen_, while matched_ marks how far
 * earlier waits have consumed it. code_ stays negative until the child has been reaped, and later
 * calls rely on that.
 */
#include "tests/term/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// In the child: the environment, the directory, then the program.
[[noreturn]] void Exec(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& cwd, const char* program = ProgramPath()) {
  // putenv keeps the pointer instead of copying, so the strings must live until execv. An entry
  // replaces an earlier one of the same name, so the last one wins.
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program, argv.data());
  // _exit skips the exit handlers and the stdio buffers that the child inherited from the test
  // process.
  _exit(127);
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

const char* ProgramPath() { return SENTRINE_PROGRAM; }

Finished RunWithoutTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            const std::string& cwd, const std::string& program) {
  Finished f;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return f;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal from here on
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    Exec(args, env, cwd, program.empty() ? ProgramPath() : program.c_str());
  }
  // The parent must drop its write ends, or read would never report end of file and the loop below
  // would not finish.
  close(out[1]);
  close(err[1]);
  // Both pipes at once, so that neither can fill up and stop the program.
  struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&f.out, &f.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, size_t(n));
      } else if (!(n < 0 && errno == EINTR)) {
        close(p[i].fd);
        // poll ignores a negative descriptor, so the other pipe can still be drained alone.
        p[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  f.code = ExitCode(status);
  return f;
}

PtyRun::PtyRun(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& cwd, int columns, int rows) {
  struct winsize ws = {};
  ws.ws_col = (unsigned short)columns;
  ws.ws_row = (unsigned short)rows;
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) Exec(args, env, cwd);
}

PtyRun::~PtyRun() {
  // After a failed fork pid_ is -1, and kill(-1) would signal every process it may reach. Once
  // code_ is set the child is reaped and its pid may be reused.
  if (pid_ > 0 && code_ < 0) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyRun::ReadSome(int timeout_ms) {
  struct pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO: the program has closed the terminal
  screen_.append(buf, size_t(n));
  return true;
}

bool PtyRun::WaitFor(const std::string& text, int timeout_ms) {
  long long end = NowMs() + timeout_ms;
  for (;;) {
    size_t at = screen_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    long long left = end - NowMs();
    if (left <= 0) return false;
    // Slices of at most 100 ms let the loop notice an ended program long before the full timeout.
    if (!ReadSome(int(left > 100 ? 100 : left))) {
      int status;
      if (code_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) code_ = ExitCode(status);
      // Output may still be buffered after the exit; a successful read goes round again to search
      // it.
      if (code_ >= 0 && !ReadSome(0)) return screen_.find(text, matched_) != std::string::npos;
    }
  }
}

void PtyRun::Type(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += size_t(n);
  }
}

int PtyRun::Wait(int timeout_ms) {
  long long end = NowMs() + timeout_ms;
  while (code_ < 0) {
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      code_ = ExitCode(status);
      break;
    }
    if (NowMs() >= end) return -1;
    ReadSome(20);  // keep the terminal drained so the program never blocks on it
  }
  // Collects what was written just before the exit, so screen() is complete.
  while (ReadSome(0)) {
  }
  return code_;
}

void PtyRun::Signal(int sig) { kill(pid_, sig); }

void PtyRun::Resize(int columns, int rows) {
  struct winsize ws = {};
  ws.ws_col = (unsigned short)columns;
  ws.ws_row = (unsigned short)rows;
  ioctl(master_, TIOCSWINSZ, &ws);
}
