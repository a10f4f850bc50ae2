// "/WAIT=": a run that finds the database held by another run waits for it
// up to the given seconds, and gives up with code 1 as before after them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "tests/term/program_run.h"
#include "tests/term/sample_fixture.h"

namespace {

// Holds the database's lock as another run would.
class HeldLock {
 public:
  explicit HeldLock(const std::string& lock_path) {
    fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The run says that it waits; once the other run ends it takes the
// database and checks as usual.
TEST(DatabaseWait, ARunWaitsForTheOtherOneToEnd) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  HeldLock other(s.Native("db/FINGERP.SNF.lock"));
  PtyRun run(SampleFixture::Args({kPassword, "/WAIT=600", "/!LFS"}), s.Env(), s.path());
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("Waiting up to 600 seconds")) << run.screen();
  other.Release();
  EXPECT_EQ(run.Wait(60000), 0) << run.screen();
}

// Still held when the time is up, or no time given: refused as in use. A
// value that is not a number of seconds is refused before anything runs.
TEST(DatabaseWait, HeldBeyondTheLimitTheRunIsRefused) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  HeldLock other(s.Native("db/FINGERP.SNF.lock"));
  for (const char* wait : {"/WAIT=1", "/wait=0"}) {
    Finished v = s.Verify({wait});
    EXPECT_EQ(v.code, 1) << wait;
    EXPECT_NE(v.err.find("is in use by another run of the program"), std::string::npos) << v.err;
  }
  Finished create = s.Create({"/WAIT=1"});
  EXPECT_EQ(create.code, 1);
  EXPECT_NE(create.err.find("is in use by another run of the program"), std::string::npos) << create.err;
  Finished help = RunWithoutTerminal({"/?"}, {}, "");
  EXPECT_NE(help.out.find("  /WAIT=SECONDS        when another run holds the database, wait up to\n"),
            std::string::npos);
  for (const char* bad : {"/WAIT=", "/WAIT=soon", "/WAIT=100000"}) {
    Finished v = s.Verify({bad});
    EXPECT_EQ(v.code, 1) << bad;
    EXPECT_EQ(v.err, "sentrine: /WAIT= needs a number of seconds from 0 to 86400\n") << bad;
  }
}

}  // namespace
