#include "shell/term/posix_term_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

// SIGTERM, what a service manager sends to stop a service, must not kill
// the program (that would lose the report and the JSON summary): it is a
// close request, as Ctrl-C is, and from then on nobody is asked or waited
// for. Checked in a child process, whose signal handlers the test sets up.
TEST(PosixTermIoDeathTest, SigtermIsACloseRequestAfterWhichNobodyIsAsked) {
  EXPECT_EXIT(
      {
        PosixTermIo io;
        const int before = io.TakeCloseRequests();
        raise(SIGTERM);
        const int after = io.TakeCloseRequests();
        const bool asks = io.HasTerminal();
        raise(SIGINT);
        const int interrupt = io.TakeCloseRequests();
        io.Restore();
        _exit(before == 0 && after == 1 && !asks && interrupt == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
