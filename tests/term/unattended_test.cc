// The program without a terminal: questions answered with what changes
// nothing, the result list printed once, exit codes, the report file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "tests/term/program_run.h"
#include "tests/term/sample_fixture.h"

namespace {

// The two headings for changed files are printed even when they have nothing below them. The other
// sections appear only when they have findings, as the next constant shows.
const char kNothingChanged[] =
    "Sentrine II Integrity Report\n"
    "Changed files that can be repaired:\n"
    "None found.\n"
    "Changed files that cannot be repaired:\n"
    "None found.\n";

// The eight findings that Infect leads to, in the order of the program's sections. The report file
// and the printout are checked for the same findings, with other line ends and blank lines.
const char kFindings[] =
    "Sentrine II Integrity Report\n"
    "Changed files that can be repaired:\n"
    "C:\\DOS\\HELLO.COM\n"
    "C:\\DOS\\COUNT.COM\n"
    "Changed files that cannot be repaired:\n"
    "C:\\GAMES\\QUIZ.EXE\n"
    "Changed system sectors:\n"
    "Drive 128, cylinder 0, head 1, sector 1\n"
    "Deleted files:\n"
    "C:\\TOOLS\\OLDTOOL.COM\n"
    "Hidden companion files:\n"
    "C:\\GAMES\\MAZE.EXE\n"
    "New files:\n"
    "C:\\TOOLS\\NEWTOOL.EXE\n"
    "C:\\GAMES\\MAZE.COM\n";

// Standard error without the one line that says this machine has no syslog
// socket (said once, before the first entry).
std::string WithoutSyslogNotice(std::string err) {
  const std::string notice = "sentrine: There is no syslog socket (/dev/log): the findings are not logged.\n";
  size_t at = err.find(notice);
  if (at != std::string::npos) err.erase(at, notice.size());
  // One notice has been erased by now, so a second would still be found here. On a machine with a
  // syslog socket nothing was erased and the text is returned as it came.
  EXPECT_EQ(err.find(notice), std::string::npos) << "said more than once";
  return err;
}

// The day in UTC as the report writes it, day/month/year without leading zeros. tm_mon counts from
// 0 and tm_year from 1900: a tm_mon of 0 is written as 1, and a tm_year of 100 as 2000.
std::string Today() {
  std::time_t now = std::time(nullptr);
  const std::tm* utc = std::gmtime(&now);
  return std::to_string(utc->tm_mday) + "/" + std::to_string(utc->tm_mon + 1) + "/" +
         std::to_string(utc->tm_year + 1900);
}

TEST(Unattended, HelpExplainsTheSwitchesAndEndsWithZero) {
  Finished f = RunWithoutTerminal({"/?"}, {}, "");
  EXPECT_EQ(f.code, 0);
  // rfind with position 0 can match only at the very start, so this tests that the help begins
  // with the usage line.
  EXPECT_EQ(f.out.rfind("Usage: sentrine [switches]\n", 0), 0u);
  for (const char* sw :
       {"/CREATE", "/D=", "/X=", "/REPORT", "/PRINTOUT", "/NOCANCEL", "/!LFS", "SENTRINE_DRIVES",
        "Exit codes", "  3  a verify run ended with findings neither repaired nor accepted",
        "0x80,HEADS,SECTORS=", "check\nimages offline"})
    EXPECT_NE(f.out.find(sw), std::string::npos) << sw;
  EXPECT_EQ(f.err, "");
  // A program run from its build keeps its databases beside itself.
  EXPECT_NE(f.out.find("default FINGERP.SNF beside the program\n"), std::string::npos);
  for (const char* added : {"--password-file=FILE", "--config=FILE", "--accept-all", "/EXECFILES"})
    EXPECT_NE(f.out.find(added), std::string::npos) << added;
}

TEST(Unattended, CreateThenVerifyWithNothingChanged) {
  SampleFixture s;
  Finished c = s.Create();
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(c.err, "");
  // Compared whole and not searched, so that an extra line, such as a prompt or a progress
  // display, would fail the test.
  EXPECT_EQ(c.out,
            "Sentrine II Integrity Checker 1.05\n"
            "Checks programs and system sectors\n"
            "7 Files fingerprinted\n"
            "2 Files passed over\n"
            "The fingerprint database is complete.\n");

  Finished v = s.Verify();
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, kNothingChanged);
  EXPECT_EQ(v.err, "");

  // "/!LFS": nothing changed, so the program ends at once.
  Finished lfs = s.Verify({"/!lfs"});
  EXPECT_EQ(lfs.code, 0);
  // Not even the "None found." lines are printed. The switch was given in lower case and still
  // took effect.
  EXPECT_EQ(lfs.out, "");
}

TEST(Unattended, FindingsListedOnceAndReportedByteForByte) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  // /!LFS is given here as well, but it ends the run early only when nothing changed; with
  // findings the whole list is still printed. The alert text carries a real escape byte.
  Finished v = s.Verify({"/REPORT=" + s.Native("report.txt"), "/!LFS", "/ALERTMSG=Changed!\x1b[2J"});
  EXPECT_EQ(v.code, 3) << "findings left neither repaired nor accepted";
  EXPECT_EQ(v.out, kFindings);
  // The alert comes as a box, answered; its escape sequence shown escaped.
  EXPECT_EQ(WithoutSyslogNotice(v.err),
            "Sentrine II: Changed!\\x1b[2J\n  (answered OK: no terminal to ask on)\n");
  // The file differs from the printed list: its heading has the date, its lines end in CR LF, and
  // a blank line comes before each section.
  EXPECT_EQ(s.Read("report.txt"), "Sentrine II Integrity Report - Date: " + Today() +
                                      "\r\n"
                                      "\r\n"
                                      "\r\nChanged files that can be repaired:\r\n"
                                      "C:\\DOS\\HELLO.COM\r\n"
                                      "C:\\DOS\\COUNT.COM\r\n"
                                      "\r\nChanged files that cannot be repaired:\r\n"
                                      "C:\\GAMES\\QUIZ.EXE\r\n"
                                      "\r\nChanged system sectors:\r\n"
                                      "Drive 128, cylinder 0, head 1, sector 1\r\n"
                                      "\r\nDeleted files:\r\n"
                                      "C:\\TOOLS\\OLDTOOL.COM\r\n"
                                      "\r\nHidden companion files:\r\n"
                                      "C:\\GAMES\\MAZE.EXE\r\n"
                                      "\r\nNew files:\r\n"
                                      "C:\\TOOLS\\NEWTOOL.EXE\r\n"
                                      "C:\\GAMES\\MAZE.COM\r\n");
}

TEST(Unattended, WrongOrMissingPasswordEndsTheRun) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  // This password has 9 characters, long enough to be tried. The run fails on the comparison with
  // the database, so no complaint about a missing terminal comes before the error.
  Finished wrong = RunWithoutTerminal(SampleFixture::Args({"/X=otherpass"}), s.Env(), s.path());
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err,
            "Sentrine II - Error: The password is wrong or was not given. The files cannot be checked.\n"
            "  (answered OK: no terminal to ask on)\n");

  Finished none = RunWithoutTerminal(SampleFixture::Args({}), s.Env(), s.path());
  // Too short to be used is the same as none.
  for (const Finished& f :
       {none, RunWithoutTerminal(SampleFixture::Args({"/X=seven77"}), s.Env(), s.path())}) {
    EXPECT_EQ(f.code, 1);
    // The prompt's message must stand at the start of standard error, before the error about the
    // password that follows from it.
    EXPECT_EQ(f.err.rfind("Enter Password: there is no terminal to ask for the password on; give one of 8 "
                          "characters or more with /X=, or run on a terminal.\n",
                          0),
              0u)
        << f.err;
    EXPECT_NE(f.err.find("The password is wrong or was not given."), std::string::npos);
  }
}

TEST(Unattended, RunsThatCannotBeMadeEndWithOne) {
  SampleFixture s;
  // The fingerprint database's directory does not exist.
  Finished create = RunWithoutTerminal(
      {"/CREATE", "/D=C:\\", kPassword, "/SIGN=D:\\NODIR\\FINGERP.SNF", "/RD=D:\\GENREP.SNR"}, s.Env(),
      s.path());
  EXPECT_EQ(create.code, 1);
  // The message names the place in its DOS form, as it was given with /SIGN=, and not the native
  // path behind it.
  EXPECT_EQ(
      create.err,
      "Sentrine II - Error: The fingerprint database D:\\NODIR\\FINGERP.SNF could not be made: its place "
      "cannot be written to (a missing or read-only directory, or a drive that does not exist).\n"
      "  (answered OK: no terminal to ask on)\n");
  // Nor is its repair database left behind.
  struct stat st;
  // /RD= names a directory that does exist, so the repair database could have been made. A run
  // that fails on one database must not leave the other behind.
  EXPECT_NE(stat(s.Native("db/GENREP.SNR").c_str(), &st), 0);

  // No database to verify against.
  Finished verify = s.Verify();
  // The create run above failed, so this fixture still has no database.
  EXPECT_EQ(verify.code, 1);
  EXPECT_EQ(verify.out, "");
  EXPECT_NE(verify.err.find("The fingerprint database cannot be found."), std::string::npos) << verify.err;
}

TEST(Unattended, CreateWithoutAPasswordMakesNothing) {
  SampleFixture s;
  Finished c = RunWithoutTerminal(SampleFixture::Args({"/CREATE", "/D=C:\\"}), s.Env(), s.path());
  EXPECT_EQ(c.code, 1);
  EXPECT_NE(c.err.find("no terminal to ask for the password on"), std::string::npos);
  struct stat st;
  // With no password there is nothing to protect the database with, and the run ends before one is
  // made.
  EXPECT_NE(stat(s.Native("db/FINGERP.SNF").c_str(), &st), 0);
}

TEST(Unattended, QuestionsGetTheAnswerThatChangesNothing) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  // Both databases are kept as they were, because the question below covers the two together.
  const std::string fingerprints = s.Read("db/FINGERP.SNF"), repairs = s.Read("db/GENREP.SNR");
  // Two empty strings would compare equal too. This makes sure that the comparisons below are
  // about a real database.
  ASSERT_FALSE(fingerprints.empty());

  // An existing database is not replaced without a person saying Yes.
  Finished again = s.Create();
  EXPECT_EQ(again.code, 1);
  // The line with only two spaces is the empty line of the question, indented like the rest of the
  // message.
  EXPECT_EQ(again.err,
            "Database exists: A fingerprint or repair database of that name already exists.\n"
            "  \n"
            "  Replace both with new ones?\n"
            "  (answered No: no terminal to ask on)\n");
  EXPECT_EQ(s.Read("db/FINGERP.SNF"), fingerprints);
  EXPECT_EQ(s.Read("db/GENREP.SNR"), repairs);

  // A mistyped switch stops an unattended run.
  Finished typo = s.Verify({"/REPROT"});
  // Cancel is the answer that stops the run, so the check does not go ahead with part of what was
  // asked for, and standard output stays empty.
  EXPECT_EQ(typo.code, 1);
  EXPECT_EQ(typo.out, "");
  EXPECT_EQ(typo.err,
            "Unknown switches - choose OK to go on or Cancel to stop: /REPROT\n"
            "  (answered Cancel: no terminal to ask on)\n");
}

// PATH with fake lp and lpstat programs only, so no real printer is
// reached.
class Printing : public ::testing::Test {
 protected:
  // Only the fixture's own bin directory is on the PATH. A test that needs a printer command has
  // to make it with Fake before the run.
  std::vector<std::string> Env() { return s_.Env({"PATH=" + s_.Native("bin")}); }
  // Writes a shell script under the given name into that directory. The function returns void
  // because ASSERT_TRUE needs that; a failed assertion leaves Fake, not the test that called it.
  void Fake(const std::string& name, const std::string& body) {
    // On the second call the directory is there already. mkdir then fails, which does no harm.
    mkdir(s_.Native("bin").c_str(), 0700);
    std::string path = s_.Native("bin/" + name);
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(("#!/bin/sh\n" + body).c_str(), f);
    // Closed before anything runs the script, so that the buffered text has reached the file.
    fclose(f);
    chmod(path.c_str(), 0755);
  }

  // GoogleTest builds a new Printing object for each test, so each one has its own sample tree,
  // databases and bin directory.
  SampleFixture s_;
};

TEST_F(Printing, PrintoutGoesToTheDefaultPrinterThroughLp) {
  ASSERT_EQ(s_.Create().code, 0);
  s_.Infect();
  Fake("lpstat", "echo 'system default destination: office'\n");
  // The fake lp writes each argument with a | after it and saves its standard input. cat is called
  // by its full path because the PATH leads only to the fakes; printf is built into the usual
  // shells.
  Fake("lp",
       "printf '%s|' \"$@\" > '" + s_.Native("lp-args") + "'\n/bin/cat > '" + s_.Native("printed") + "'\n");
  Finished v = RunWithoutTerminal(SampleFixture::Args({kPassword, "/PRINTOUT"}), Env(), s_.path());
  EXPECT_EQ(v.code, 3);
  // Two arguments arrived: the bars show that the title, with its space, was passed as one.
  EXPECT_EQ(s_.Read("lp-args"), "-t|Sentrine Report|");
  // The printout has its own layout: LF line ends, a line with a single space below the heading,
  // and no blank line between the two sections of changed files, though one stands before each
  // later section.
  EXPECT_EQ(s_.Read("printed"), "Sentrine II Integrity Report - Date: " + Today() +
                                    "\n"
                                    " \n"
                                    "Changed files that can be repaired:\n"
                                    "C:\\DOS\\HELLO.COM\n"
                                    "C:\\DOS\\COUNT.COM\n"
                                    "Changed files that cannot be repaired:\n"
                                    "C:\\GAMES\\QUIZ.EXE\n"
                                    "\n"
                                    "Changed system sectors:\n"
                                    "Drive 128, cylinder 0, head 1, sector 1\n"
                                    "\n"
                                    "Deleted files:\n"
                                    "C:\\TOOLS\\OLDTOOL.COM\n"
                                    "\n"
                                    "Hidden companion files:\n"
                                    "C:\\GAMES\\MAZE.EXE\n"
                                    "\n"
                                    "New files:\n"
                                    "C:\\TOOLS\\NEWTOOL.EXE\n"
                                    "C:\\GAMES\\MAZE.COM\n");
}

TEST_F(Printing, NoDefaultDestinationPrintsNothing) {
  ASSERT_EQ(s_.Create().code, 0);
  // The wording lpstat uses when no default is set. It holds the words "system default
  // destination" too, but names no printer after them.
  Fake("lpstat", "echo 'no system default destination'\n");
  Fake("lp", "/bin/cat > '" + s_.Native("printed") + "'\n");
  Finished v = RunWithoutTerminal(SampleFixture::Args({kPassword, "/PRINTOUT"}), Env(), s_.path());
  // Nothing was changed in the tree, and a printout that could not be made does not alter the exit
  // code.
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, kNothingChanged);
  struct stat st;
  // The shell would create this file as soon as lp started, even with no input. Its absence shows
  // that lp was never run.
  EXPECT_NE(stat(s_.Native("printed").c_str(), &st), 0);
}

}  // namespace
