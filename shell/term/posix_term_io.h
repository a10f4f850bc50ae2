// The POSIX terminal: standard output, the controlling terminal (/dev/tty)
// in key-at-a-time mode without echo, and the signals that are close
// requests (SIGINT, SIGHUP) or concern the screen (SIGWINCH, SIGTSTP and
// SIGCONT, SIGTERM and SIGQUIT, which first put the terminal back).
#pragma once

#include <termios.h>

#include "shell/term/term_io.h"

class PosixTermIo : public TermIo {
 public:
  // Opens the controlling terminal when the process runs in its foreground
  // and installs the signal handlers.
  PosixTermIo();
  ~PosixTermIo() override;

  bool BlockOnScreen() override;
  bool HasTerminal() override;
  void WriteScreen(const std::string& bytes) override;
  void WriteOutput(const std::string& bytes) override;
  void WriteError(const std::string& bytes) override;
  bool ReadInput(KeyDecoder& keys, int timeout_ms) override;
  int TakeCloseRequests() override;
  void BlockCloseRequests(bool blocked) override;
  bool TakeRedrawRequest() override;
  void Size(int* columns, int* rows) override;
  long long NowMs() override;
  void Restore() override;

 private:
  int tty_ = -1;     // the controlling terminal, or -1
  int screen_ = -1;  // where prompts go: standard output when it is a terminal, else tty_
  bool block_ = false;
};
