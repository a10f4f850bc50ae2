/*
 * Runs the printer code against shell scripts that stand in for lp and lpstat. The fixture points
 * PATH at a scratch directory, and each test writes the scripts it needs there. The fake lp saves
 * its arguments and input to files, which the tests read back after Close.
 */
#include "shell/term/lp_printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// PATH holding only a scratch directory with fake lp and lpstat programs
// (so no real printer is ever reached): lp keeps its arguments and what it
// was sent.
class LpPrinterTest : public ::testing::Test {
 protected:
  LpPrinterTest() {
    const char* old = std::getenv("PATH");
    saved_path_ = old ? old : "";
    // PATH has no other directory, so the scripts use shell built-ins and call cat by its full
    // path.
    setenv("PATH", dir_.path().c_str(), 1);
  }
  ~LpPrinterTest() override { setenv("PATH", saved_path_.c_str(), 1); }

  void Program(const std::string& name, const std::string& body) {
    dir_.Write(name, "#!/bin/sh\n" + body);
    // FindOnPath skips files without execute permission.
    chmod(dir_.Native(name).c_str(), 0755);
  }
  void FakeLp() {
    // Each argument is followed by '|', so a title with a space still shows as one: "-t|Sentrine
    // Report|".
    Program("lp", "printf '%s|' \"$@\" > '" + dir_.Native("args") + "'\n/bin/cat > '" +
                      dir_.Native("printed") + "'\n");
  }
  void Lpstat(const std::string& answer) { Program("lpstat", "echo '" + answer + "'\n"); }

  ScratchDir dir_;
  std::string saved_path_;
};

TEST_F(LpPrinterTest, PagesOf59LinesWithAFormFeedBetween) {
  FakeLp();
  Lpstat("system default destination: office");
  {
    LpPrinter p;
    ASSERT_EQ(p.Open("Sentrine Report"), 1);
    for (int i = 1; i <= 60; ++i) p.Line(("line " + std::to_string(i)).c_str());
    // The literal is split because a hex escape takes all hex digits after it: "\x1bE" would be
    // read as 0x1BE.
    p.Line(
        "C:\\BAD\x1b"
        "E.COM");  // a printer control sequence in a name
    // Close waits for lp, so its files are complete before they are read.
    p.Close();
  }
  std::string expected;
  for (int i = 1; i <= 59; ++i) expected += "line " + std::to_string(i) + "\n";
  expected += "\fline 60\nC:\\BAD\\x1bE.COM\n";
  EXPECT_EQ(dir_.Read("printed"), expected);
  EXPECT_EQ(dir_.Read("args"), "-t|Sentrine Report|");
}

TEST_F(LpPrinterTest, ExactlyOnePageHasNoFormFeed) {
  FakeLp();
  Lpstat("system default destination: office");
  LpPrinter p;
  ASSERT_EQ(p.Open("Sentrine Report"), 1);
  // After these lines the counter stands at 60, but no further line comes to bring out the form
  // feed.
  for (int i = 0; i < 59; ++i) p.Line("x");
  p.Close();
  std::string expected;
  for (int i = 0; i < 59; ++i) expected += "x\n";
  EXPECT_EQ(dir_.Read("printed"), expected);
}

TEST_F(LpPrinterTest, DefaultDestinationIsReadInTheCLocale) {
  // A translating lpstat answers in English only in the C locale.
  Program("lpstat",
          "if [ \"$LC_ALL\" = C ] && [ -z \"$LANG\" ]; then echo 'system default destination: office'; "
          "else echo 'Standardziel des Systems: office'; fi\n");
  const char* old = std::getenv("LANG");
  std::string saved = old ? old : "";
  // A German LANG in the parent shows that the child's environment is changed: the script gives
  // the English answer only with LC_ALL=C and no LANG.
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_TRUE(DefaultDestinationSet());
  if (old)
    setenv("LANG", saved.c_str(), 1);
  else
    unsetenv("LANG");
}

TEST_F(LpPrinterTest, NoPrinterWithoutADefaultDestinationOrWithoutLp) {
  FakeLp();
  Lpstat("no system default destination");
  LpPrinter p;
  // The answer has the words but no colon after "destination", so the mark is not found.
  EXPECT_EQ(p.Open("Sentrine Report"), 0);
  p.Line("goes nowhere");
  p.Close();
  // lp was never started, so nothing was recorded.
  EXPECT_EQ(dir_.Read("printed"), "");

  Lpstat("system default destination: office");
  // Now the destination is there and lp is not; the last case is the reverse, with lp present and
  // lpstat gone.
  std::remove(dir_.Native("lp").c_str());
  EXPECT_EQ(p.Open("Sentrine Report"), 0);

  FakeLp();
  std::remove(dir_.Native("lpstat").c_str());
  EXPECT_EQ(p.Open("Sentrine Report"), 0);
}

}  // namespace
