// Running the real `sentrine` program for whole-program tests: once without
// any terminal (its own session, input from /dev/null, output and errors
// kept), or on a pseudo-terminal that the test reads and types into.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The program's path (set by the build).
const char* ProgramPath();

struct Finished {
  int code = -1;  // exit code, or 128 + signal
  std::string out, err;
};

// Runs the program (or a copy of it at program) with args and env entries
// ("NAME=value", added to the test's environment) without a controlling
// terminal, and waits.
Finished RunWithoutTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            const std::string& cwd, const std::string& program = "");

class PtyRun {
 public:
  PtyRun(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
         int columns = 80, int rows = 24);
  ~PtyRun();  // kills the program if it still runs

  // Reads the terminal until text appears after what earlier waits matched;
  // false after timeout_ms.
  bool WaitFor(const std::string& text, int timeout_ms = 10000);
  // Types bytes as a user would.
  void Type(const std::string& bytes);
  // Waits for the program to end; its exit code (-1 when it did not end).
  int Wait(int timeout_ms = 10000);
  void Signal(int sig);
  // Gives the terminal a new size; the program gets SIGWINCH as from a
  // terminal window.
  void Resize(int columns, int rows);

  // Everything the program wrote to the terminal.
  const std::string& screen() const { return screen_; }
  bool started() const { return pid_ > 0; }

 private:
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  size_t matched_ = 0;  // where the next WaitFor starts looking
  int code_ = -1;
};
