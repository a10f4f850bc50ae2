// A terminal for tests: what the program writes is kept, input comes from a
// script of steps (bytes typed, a Ctrl-C, a hang-up), and the clock only
// moves when the program waits or a test moves it. When the script runs out
// the terminal hangs up, so a message loop under test always ends.
#pragma once

#include <deque>
#include <string>

#include "shell/term/term_io.h"

class ScriptedTermIo : public TermIo {
 public:
  struct Step {
    std::string bytes;       // typed
    bool interrupt = false;  // a close request (Ctrl-C) instead
  };

  bool block = true;     // standard output is the terminal
  bool terminal = true;  // a controlling terminal is there
  int columns = 80, rows = 24;
  long long now = 0;
  std::string screen, output, error;
  std::deque<Step> script;
  int close_requests = 0;
  bool blocked = false;
  bool redraw = false;
  int restores = 0;

  void Type(const std::string& bytes) { script.push_back(Step{bytes, false}); }
  void Interrupt() { script.push_back(Step{"", true}); }
  // Closes requested from outside at once (as a signal handler would count
  // them).
  void Signal() {
    if (!blocked) ++close_requests;
  }
  // Number of redraws: each ends by clearing below the block.
  int Redraws() const {
    int n = 0;
    for (size_t at = screen.find("\x1b[J"); at != std::string::npos; at = screen.find("\x1b[J", at + 1)) ++n;
    return n;
  }

  bool BlockOnScreen() override { return block && terminal; }
  bool HasTerminal() override { return terminal; }
  void WriteScreen(const std::string& bytes) override {
    if (terminal) screen += bytes;
  }
  void WriteOutput(const std::string& bytes) override { output += bytes; }
  void WriteError(const std::string& bytes) override { error += bytes; }
  bool ReadInput(KeyDecoder& keys, int timeout_ms) override {
    if (!terminal) return true;
    if (script.empty()) {
      if (timeout_ms > 0) terminal = false;  // nothing more will come
      return true;
    }
    Step step = script.front();
    script.pop_front();
    if (step.interrupt) {
      Signal();
      return false;
    }
    keys.Feed(step.bytes.data(), int(step.bytes.size()), now);
    // A lone Esc is told from a sequence by the pause that follows.
    now += KeyDecoder::kEscWaitMs;
    return true;
  }
  int TakeCloseRequests() override {
    int n = close_requests;
    close_requests = 0;
    return n;
  }
  void BlockCloseRequests(bool b) override { blocked = b; }
  bool TakeRedrawRequest() override {
    bool r = redraw;
    redraw = false;
    return r;
  }
  void Size(int* c, int* r) override {
    *c = columns;
    *r = rows;
  }
  long long NowMs() override { return now; }
  void Restore() override { ++restores; }
};
