/*
 * Prints by running the system's lp program and feeding it text through a pipe. Open looks for lp
 * on PATH, asks lpstat whether a default destination exists, and only then starts lp. Line writes
 * into the pipe and keeps the page position, and Close ends the input and collects the child. With
 * no printer open the descriptor stays -1, and Line and Close do nothing.
 */
#include "shell/term/lp_printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/term/safe_text.h"

extern char** environ;

namespace {

// Starts path with argv; the child's stdin is in_fd (or /dev/null when -1)
// and its stdout out_fd (or /dev/null); stderr is /dev/null. untranslated:
// the child answers in the C locale, whose texts can be read here. -1 on
// failure.
pid_t Spawn(const std::string& path, const char* const* argv, int in_fd, int out_fd,
            bool untranslated = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> env;
  static char c_locale[] = "LC_ALL=C";
  for (char** e = environ; *e; ++e)
    if (!untranslated || (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0))
      env.push_back(*e);
  if (untranslated) env.push_back(c_locale);
  env.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, const_cast<char* const*>(argv), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void Wait(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait; trying again keeps the child from being left uncollected.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A pipe may take only part of the bytes, so the loop goes on from what was written.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // lp has gone; the rest of the printout is lost
    done += size_t(n);
  }
}

}  // namespace

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path || !*path) return "";
  std::string dirs = path;
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH entry, as in "/bin::/usr/bin", means the current directory.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    // Directories can pass the X_OK test too, so the regular file check is needed.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

bool DefaultDestinationSet() {
  std::string lpstat = FindOnPath("lpstat");
  if (lpstat.empty()) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const char* argv[] = {"lpstat", "-d", nullptr};
  pid_t pid = Spawn(lpstat, argv, -1, fds[1], true);
  // The parent's write end must be closed before reading, or read would never see the end of the
  // output.
  close(fds[1]);
  std::string out;
  if (pid > 0) {
    char buf[512];
    ssize_t n;
    while (out.size() < 4096 && ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) out.append(buf, size_t(n));
  }
  // Closed before the wait, so an lpstat with more to say than was read cannot block on a full
  // pipe and hang Wait.
  close(fds[0]);
  if (pid <= 0) return false;
  Wait(pid);
  // "system default destination: NAME", or "no system default destination".
  const char* mark = "system default destination:";
  size_t at = out.find(mark);
  if (at == std::string::npos) return false;
  size_t name = out.find_first_not_of(" \t", at + std::strlen(mark));
  // A line break right after the mark means no name was given.
  return name != std::string::npos && out[name] != '\n';
}

LpPrinter::~LpPrinter() { Close(); }

int LpPrinter::Open(const char* document) {
  // Ends a document still open, so one object can be used for several.
  Close();
  line_ = 1;
  std::string lp = FindOnPath("lp");
  if (lp.empty() || !DefaultDestinationSet()) return 0;
  int fds[2];
  // Close-on-exec keeps the write end out of lp, which would otherwise hold its own input open and
  // never reach its end.
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  // A printer program that ends early must not end this program with it.
  signal(SIGPIPE, SIG_IGN);
  const char* argv[] = {"lp", "-t", document ? document : "", nullptr};
  pid_ = Spawn(lp, argv, fds[0], -1);
  // With lp as the only reader, a write after it exits fails instead of filling the pipe and
  // blocking.
  close(fds[0]);
  if (pid_ <= 0) {
    pid_ = -1;
    close(fds[1]);
    return 0;
  }
  fd_ = fds[1];
  return 1;
}

void LpPrinter::Line(const char* text) {
  if (fd_ < 0) return;
  std::string out;
  if (line_ == kPageLines + 1) {
    out += '\f';
    line_ = 1;
  }
  out += SafeText(text);
  out += '\n';
  WriteAll(fd_, out);
  ++line_;
}

void LpPrinter::Close() {
  // The pipe must be closed before the wait: lp reads until end of input, and waiting first would
  // hang both.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) Wait(pid_);
  pid_ = -1;
}
