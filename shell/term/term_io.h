// What the terminal front end needs of its surroundings: the screen, the
// keyboard, standard output and error, the close requests that arrive as
// signals, the terminal's size and a clock. The program uses the POSIX
// terminal (posix_term_io.h); tests script one.
#pragma once

#include <string>

#include "shell/term/key_decoder.h"

class TermIo {
 public:
  virtual ~TermIo() {}

  // Standard output is a terminal: the main window is drawn there.
  virtual bool BlockOnScreen() = 0;
  // A person can be asked: keys come from the controlling terminal and
  // prompts are drawn on it. Becomes false when the terminal hangs up.
  virtual bool HasTerminal() = 0;
  // Bytes for the terminal the prompts and the block are drawn on.
  virtual void WriteScreen(const std::string& bytes) = 0;
  // Plain output (standard output) and diagnostics (standard error).
  virtual void WriteOutput(const std::string& bytes) = 0;
  virtual void WriteError(const std::string& bytes) = 0;

  // Waits at most timeout_ms (0: does not wait) for input and feeds what
  // arrived to the decoder; answers false when interrupted by a signal.
  virtual bool ReadInput(KeyDecoder& keys, int timeout_ms) = 0;

  // Close requests (Ctrl-C, hang-up) that arrived since the last call.
  virtual int TakeCloseRequests() = 0;
  // While blocked, close requests are dropped ("/NOCANCEL" during a run).
  virtual void BlockCloseRequests(bool blocked) = 0;
  // The screen must be drawn whole again (resized, or resumed after a stop).
  virtual bool TakeRedrawRequest() = 0;

  virtual void Size(int* columns, int* rows) = 0;
  virtual long long NowMs() = 0;

  // Puts the terminal back as it was found (key-at-a-time mode off).
  virtual void Restore() = 0;
};
