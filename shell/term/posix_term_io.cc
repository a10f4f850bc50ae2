#include "shell/term/posix_term_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// State the signal handlers share with the program.
volatile sig_atomic_t close_requests = 0;
volatile sig_atomic_t close_blocked = 0;
volatile sig_atomic_t hung_up = 0;
volatile sig_atomic_t terminated = 0;
volatile sig_atomic_t redraw_requested = 0;
volatile sig_atomic_t raw_on = 0;
int tty_fd = -1;
struct termios saved_modes, raw_modes;

// SIGTERM (what a service manager sends to stop a service) stops the run as
// Ctrl-C does, and nobody is asked or waited for afterwards: the program
// writes what it has and ends.
void OnCloseSignal(int sig) {
  if (sig == SIGHUP) hung_up = 1;
  if (sig == SIGTERM) terminated = 1;
  if (!close_blocked) close_requests = close_requests + 1;
}

void OnResize(int) { redraw_requested = 1; }

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa;
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
  sigaction(sig, &sa, nullptr);
}

// Ctrl-Z: the shell gets its terminal back as it gave it; on resuming the
// key-at-a-time mode returns and the screen is drawn again.
void OnStop(int) {
  int saved_errno = errno;
  if (raw_on) tcsetattr(tty_fd, TCSANOW, &saved_modes);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  Install(SIGTSTP, OnStop);
  if (raw_on) tcsetattr(tty_fd, TCSANOW, &raw_modes);
  redraw_requested = 1;
  errno = saved_errno;
}

// A signal that ends the program: the terminal is put back first.
void OnFatal(int sig) {
  if (raw_on) tcsetattr(tty_fd, TCSANOW, &saved_modes);
  signal(sig, SIG_DFL);
  raise(sig);
}

void WriteAll(int fd, const std::string& bytes) {
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone, or output is closed
    done += size_t(n);
  }
}

}  // namespace

PosixTermIo::PosixTermIo() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A process in the background must not touch the terminal (it would be
  // stopped), so it runs as if there were none.
  if (fd >= 0 && tcgetpgrp(fd) == getpgrp() && tcgetattr(fd, &saved_modes) == 0) {
    tty_ = fd;
    tty_fd = fd;
    raw_modes = saved_modes;
    raw_modes.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | IEXTEN));
    raw_modes.c_iflag &= tcflag_t(~(ICRNL | INLCR | IXON));
    raw_modes.c_cc[VMIN] = 0;
    raw_modes.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw_modes) == 0) raw_on = 1;
  } else if (fd >= 0) {
    close(fd);
  }
  block_ = tty_ >= 0 && isatty(1);
  screen_ = block_ ? 1 : tty_;

  Install(SIGINT, OnCloseSignal);
  Install(SIGHUP, OnCloseSignal);
  Install(SIGWINCH, OnResize);
  Install(SIGTSTP, OnStop);
  Install(SIGTERM, OnCloseSignal);
  Install(SIGQUIT, OnFatal);
  signal(SIGPIPE, SIG_IGN);
}

PosixTermIo::~PosixTermIo() {
  PosixTermIo::Restore();
  if (tty_ >= 0) close(tty_);
  tty_fd = -1;
}

bool PosixTermIo::BlockOnScreen() { return block_ && !hung_up; }

bool PosixTermIo::HasTerminal() { return tty_ >= 0 && !hung_up && !terminated; }

void PosixTermIo::WriteScreen(const std::string& bytes) {
  if (!hung_up) WriteAll(screen_, bytes);
}

void PosixTermIo::WriteOutput(const std::string& bytes) { WriteAll(1, bytes); }

void PosixTermIo::WriteError(const std::string& bytes) { WriteAll(2, bytes); }

bool PosixTermIo::ReadInput(KeyDecoder& keys, int timeout_ms) {
  if (!HasTerminal()) return true;
  struct pollfd p = {tty_, POLLIN, 0};
  int rc = poll(&p, 1, timeout_ms);
  if (rc < 0) return errno != EINTR;
  if (rc == 0) return true;
  char buf[256];
  ssize_t n = read(tty_, buf, sizeof buf);
  if (n > 0) {
    keys.Feed(buf, int(n), NowMs());
  } else if (n < 0 && errno == EINTR) {
    return false;
  } else if (!(n < 0 && errno == EAGAIN)) {
    hung_up = 1;  // readable with nothing to read, or an error: the terminal has gone
  }
  return true;
}

int PosixTermIo::TakeCloseRequests() {
  int n = close_requests;
  close_requests = 0;
  return n;
}

void PosixTermIo::BlockCloseRequests(bool blocked) { close_blocked = blocked ? 1 : 0; }

bool PosixTermIo::TakeRedrawRequest() {
  bool r = redraw_requested != 0;
  redraw_requested = 0;
  return r;
}

void PosixTermIo::Size(int* columns, int* rows) {
  struct winsize ws = {};
  int fd = screen_ >= 0 ? screen_ : tty_;
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    *columns = ws.ws_col;
    *rows = ws.ws_row;
  } else {
    *columns = 80;
    *rows = 24;
  }
}

long long PosixTermIo::NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void PosixTermIo::Restore() {
  if (tty_ >= 0 && raw_on) tcsetattr(tty_, TCSANOW, &saved_modes);
  raw_on = 0;
}
