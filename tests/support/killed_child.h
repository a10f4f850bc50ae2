// A child process doing work that reports its progress, one byte per step,
// and killed at a chosen moment: the kill tests of the database updates
// check what such a death leaves behind. POSIX only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <vector>

struct KilledChild {
  bool started = false;                // the fork and the pipe worked
  bool reported = false;               // the awaited reports arrived in time
  bool killed = false;                 // the child died of the kill, not by itself
  int exit_code = -1;                  // the child's own exit code when it ended by itself
  std::vector<unsigned char> reports;  // every byte the child wrote, in order
};

// Runs work(report_fd) in a forked child (work ends with _exit on a failure;
// returning ends the child with 0). Waits for `reports` bytes (each within
// `patience`), sleeps `then`, kills the child and gathers what it wrote.
// Kills a second process and waits for it when the scope ends, whichever
// way the test leaves it (pid 0 in the child itself, which it leaves alone).
struct EndedWithScope {
  pid_t pid;
  ~EndedWithScope();
};

KilledChild RunAndKill(const std::function<void(int report_fd)>& work, unsigned reports,
                       std::chrono::microseconds then,
                       std::chrono::milliseconds patience = std::chrono::milliseconds(10000));

// Runs work in a forked child that ends with work's answer as its exit
// code, and waits for it: answers that code (86 when a fault seam's
// FaultEndProcessAtNth ended it), or -1 when no child could be had or it
// did not exit by itself.
int ExitCodeOfChild(const std::function<int()>& work);
