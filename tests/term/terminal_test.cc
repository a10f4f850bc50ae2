// The program on a pseudo-terminal, used as a person would: the password
// prompt, the result list with its cursor and keys, Ctrl-C during a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "examples/sample/sample_tree.h"
#include "tests/term/program_run.h"
#include "tests/term/sample_fixture.h"

namespace {

// The selected line of the result list as drawn.
std::string Selected(const std::string& line) { return "> \x1b[7m" + line + "\x1b[0m"; }

TEST(Terminal, CreateRunAsksForThePasswordWithoutEcho) {
  SampleFixture s;
  PtyRun run(SampleFixture::Args({"/CREATE", "/D=C:\\"}), s.Env(), s.path());
  ASSERT_TRUE(run.WaitFor("Enter Password")) << run.screen();
  run.Type("short\r");
  ASSERT_TRUE(run.WaitFor("The password must be at least 8 characters long.")) << run.screen();
  run.Type("\r");
  ASSERT_TRUE(run.WaitFor("Enter Password")) << run.screen();
  // A new password is typed twice; a typing error starts again.
  run.Type("password1\r");
  ASSERT_TRUE(run.WaitFor("Enter the password again")) << run.screen();
  run.Type("passwort1\r");
  ASSERT_TRUE(run.WaitFor("The two passwords differ. Enter the new password again.")) << run.screen();
  run.Type("\r");
  ASSERT_TRUE(run.WaitFor("Enter Password")) << run.screen();
  run.Type("password1\r");
  ASSERT_TRUE(run.WaitFor("Enter the password again")) << run.screen();
  run.Type("password1\r");
  ASSERT_TRUE(run.WaitFor("The fingerprint database is complete.")) << run.screen();
  ASSERT_TRUE(run.WaitFor("[Esc] Close")) << run.screen();
  run.Type("\x1b");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.screen().find("password1"), std::string::npos);
  EXPECT_EQ(run.screen().find("short"), std::string::npos);
  EXPECT_EQ(run.screen().find("passwort1"), std::string::npos);
  EXPECT_NE(run.screen().find("      7  Files fingerprinted"), std::string::npos);

  // The typed password opens the database.
  Finished v = s.Verify();
  EXPECT_EQ(v.code, 0);
  EXPECT_NE(v.out.find("None found."), std::string::npos);
}

TEST(Terminal, ExistingDatabaseIsReplacedOnlyAfterYes) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  const std::string before = s.Read("db/FINGERP.SNF");
  PtyRun no(SampleFixture::Args({"/CREATE", "/D=C:\\", kPassword}), s.Env(), s.path());
  ASSERT_TRUE(no.WaitFor("Replace both with new ones?")) << no.screen();
  ASSERT_TRUE(no.WaitFor("[Y] Yes  [N] No"));
  no.Type("\r");  // Enter alone does not answer
  no.Type("n");
  EXPECT_EQ(no.Wait(), 1) << "a database not replaced is a run that did not take place";
  EXPECT_EQ(s.Read("db/FINGERP.SNF"), before);
}

TEST(Terminal, VerifyRepairUpdateExit) {
  SampleFixture s;
  const std::string hello = s.Read("c/DOS/HELLO.COM");
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();

  PtyRun run(SampleFixture::Args({kPassword}), s.Env(), s.path(), 80, 30);
  ASSERT_TRUE(run.WaitFor("Changed files that can be repaired:")) << run.screen();
  // The list starts on its first finding, chosen.
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\HELLO.COM"))) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
  EXPECT_EQ(run.screen().find("[-] Repair  [-] Update"), std::string::npos) << run.screen();
  run.Type("r");
  ASSERT_TRUE(run.WaitFor("The file has been repaired.")) << run.screen();
  run.Type("\r");
  EXPECT_EQ(s.Read("c/DOS/HELLO.COM"), hello);
  // The cursor stays in place: on the next repairable file, which took the
  // repaired one's line.
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\COUNT.COM"))) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
  // Two presses down: past the heading to the file that cannot be repaired;
  // R there says why nothing happens.
  run.Type("jj");
  ASSERT_TRUE(run.WaitFor(Selected("C:\\GAMES\\QUIZ.EXE"))) << run.screen();
  run.Type("r");
  ASSERT_TRUE(run.WaitFor("[X] Close  [-] Repair  [U] Update   nothing to repair on this line"))
      << run.screen();

  // The new program, one line above the end, is accepted.
  run.Type("\x1b[F");
  ASSERT_TRUE(run.WaitFor(Selected("C:\\GAMES\\MAZE.COM"))) << run.screen();
  run.Type("k");
  ASSERT_TRUE(run.WaitFor(Selected("C:\\TOOLS\\NEWTOOL.EXE"))) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close  [-] Repair  [U] Update")) << run.screen();
  run.Type("u");
  ASSERT_TRUE(run.WaitFor("The change has been accepted into the databases.")) << run.screen();
  run.Type("\r");
  run.Type("x");
  // Findings are left that were neither repaired nor accepted.
  EXPECT_EQ(run.Wait(), 3);

  Finished again = s.Verify();
  EXPECT_EQ(again.code, 3);
  EXPECT_EQ(again.out.find("HELLO.COM"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("NEWTOOL.EXE"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("C:\\DOS\\COUNT.COM"), std::string::npos) << again.out;
}

// How many of the sample's changed, deleted, companion and new files a
// screen lists.
int FileFindings(const std::string& screen) {
  int n = 0;
  for (const char* path :
       {"C:\\DOS\\HELLO.COM", "C:\\DOS\\COUNT.COM", "C:\\GAMES\\QUIZ.EXE", "C:\\TOOLS\\OLDTOOL.COM",
        "C:\\GAMES\\MAZE.EXE", "C:\\TOOLS\\NEWTOOL.EXE", "C:\\GAMES\\MAZE.COM"})
    if (screen.find(std::string("  ") + path) != std::string::npos ||
        screen.find(Selected(path)) != std::string::npos)
      ++n;
  return n;
}

TEST(Terminal, CtrlCStopsTheRunThenEndsTheProgram) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  const std::string fingerprints = s.Read("db/FINGERP.SNF");
  PtyRun run(SampleFixture::Args({kPassword}), s.Env(), s.path());
  ASSERT_TRUE(run.WaitFor("= Sentrine II =")) << run.screen();
  // Ctrl-C typed while the program is held, so that it arrives before the
  // walk has started whatever the machine's speed.
  run.Signal(SIGSTOP);
  run.Type("\x03");
  run.Signal(SIGCONT);
  // The first close request only stops the run: its partial results are
  // shown (the sectors, checked before the walk, and at most the one file
  // being checked when the stop came).
  ASSERT_TRUE(run.WaitFor("Sentrine II Integrity Report")) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close")) << run.screen();
  EXPECT_NE(run.screen().find("Drive 128, cylinder 0, head 1, sector 1"), std::string::npos) << run.screen();
  EXPECT_LE(FileFindings(run.screen()), 1) << run.screen();
  EXPECT_EQ(run.Wait(300), -1);
  run.Type("\x03");
  // A stopped check did not take place in full.
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_EQ(s.Read("db/FINGERP.SNF"), fingerprints);
}

TEST(Terminal, HangUpClosesTheResultList) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  PtyRun run(SampleFixture::Args({kPassword}), s.Env(), s.path());
  ASSERT_TRUE(run.WaitFor("[X] Close")) << run.screen();
  run.Signal(SIGHUP);
  EXPECT_EQ(run.Wait(), 3);
}

TEST(Terminal, NoCancelKeepsTheRunGoing) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  PtyRun run(SampleFixture::Args({kPassword, "/NOCANCEL"}), s.Env(), s.path(), 80, 30);
  ASSERT_TRUE(run.WaitFor("= Sentrine II =")) << run.screen();
  run.Signal(SIGSTOP);
  run.Type("\x03");
  run.Signal(SIGCONT);
  // Not stopped: everything is found.
  ASSERT_TRUE(run.WaitFor("C:\\GAMES\\MAZE.COM")) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close")) << run.screen();
  EXPECT_EQ(FileFindings(run.screen()), 7) << run.screen();
  EXPECT_EQ(run.screen().find("[Esc] Cancel"), std::string::npos);
  // After the run Ctrl-C closes again; the findings are left.
  run.Type("\x03");
  EXPECT_EQ(run.Wait(), 3);
}

TEST(Terminal, AStoppedCreateSaysSoWholeAndKeepsItsBar) {
  SampleFixture s;
  PtyRun run(SampleFixture::Args({"/CREATE", "/D=C:\\", kPassword}), s.Env(), s.path());
  ASSERT_TRUE(run.WaitFor("= Sentrine II =")) << run.screen();
  run.Signal(SIGSTOP);
  run.Type("\x03");
  run.Signal(SIGCONT);
  ASSERT_TRUE(run.WaitFor("[Esc] Close")) << run.screen();
  // The message is shown whole.
  EXPECT_NE(run.screen().find("\n  Stopped: only the files so far are recorded.\x1b"), std::string::npos)
      << run.screen();
  // The bar (72 places at this width) was never full.
  EXPECT_EQ(run.screen().find(std::string(72, '#')), std::string::npos) << run.screen();
  run.Type("\x1b");
  EXPECT_EQ(run.Wait(), 1);
}

TEST(Terminal, AcceptAllAsksOnceThenTakesEveryFinding) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  // No: nothing is accepted, and the list is there as without the option.
  PtyRun no(SampleFixture::Args({kPassword, "--accept-all"}), s.Env(), s.path(), 80, 40);
  ASSERT_TRUE(no.WaitFor("Accept all 8 findings of this run as they are now? Nothing is repaired."))
      << no.screen();
  no.Type("n");
  ASSERT_TRUE(no.WaitFor("--accept-all: nothing accepted.")) << no.screen();
  no.Type("x");
  EXPECT_EQ(no.Wait(), 3);

  PtyRun run(SampleFixture::Args({kPassword, "--accept-all"}), s.Env(), s.path(), 80, 40);
  ASSERT_TRUE(run.WaitFor("Accept all 8 findings")) << run.screen();
  // One answer for all of them: no question follows.
  run.Type("y");
  // Below the list, what became of each.
  ASSERT_TRUE(run.WaitFor("Accepted: C:\\DOS\\HELLO.COM")) << run.screen();
  ASSERT_TRUE(run.WaitFor("Accepted: C:\\GAMES\\MAZE.COM")) << run.screen();
  run.Type("x");
  EXPECT_EQ(run.Wait(), 0) << "nothing is left";
  EXPECT_EQ(s.Verify().code, 0);
}

}  // namespace
