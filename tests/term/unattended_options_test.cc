// What an administrator's scripts and services give the program besides the
// switches: the password from a file or a systemd credential, the GNU-style
// options, the profile's JSON file, a stop by SIGTERM and --accept-all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/term/program_run.h"
#include "tests/term/sample_fixture.h"

namespace {

using nlohmann::json;

// The mode is set by chmod after the temporary stream has closed the file, so the umask of the
// test process does not change it. The tests below depend on exact modes such as 0640 and 0400.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

// Takes the last line of a file that holds one JSON object on each line. getline drops the line
// end, and a final newline gives no extra empty line, so the summary is found with or without one.
json LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  // With false as the third argument a text that is not JSON gives a discarded value instead of an
  // exception from parse.
  return json::parse(last, nullptr, false);
}

// Creates with one source of the password and verifies with others. The runs can end with 0 only
// if each source gives the same characters.
TEST(PasswordFile, TakesThePlaceOfXOnTheCommandLine) {
  SampleFixture s;
  const std::string file = s.Native("pw");
  // Mode 0600 gives group and others nothing. The next test shows that 0640, 0604 and 0620 are
  // refused.
  WriteFile(file, "password1\n", 0600);
  Finished c = RunWithoutTerminal(SampleFixture::Args({"/CREATE", "/D=C:\\", "--password-file=" + file}),
                                  s.Env(), s.path());
  ASSERT_EQ(c.code, 0) << c.err;
  // The same password as /X=password1 (line end not part of it).
  EXPECT_EQ(s.Verify().code, 0);
  // Without a line end, and as a systemd credential.
  WriteFile(file, "password1", 0400);
  Finished v = RunWithoutTerminal(SampleFixture::Args({"--password-file=" + file}), s.Env(), s.path());
  EXPECT_EQ(v.code, 0) << v.err;
  mkdir(s.Native("creds").c_str(), 0700);
  // Both characters of the line end must be dropped. With the \r kept, the password would be ten
  // characters long and would not open the database.
  WriteFile(s.Native("creds/password"), "password1\r\n", 0400);
  // Neither /X= nor --password-file is given here, so the file named password in
  // CREDENTIALS_DIRECTORY is what opens the database.
  Finished credential = RunWithoutTerminal(SampleFixture::Args({}),
                                           s.Env({"CREDENTIALS_DIRECTORY=" + s.Native("creds")}), s.path());
  EXPECT_EQ(credential.code, 0) << credential.err;
  // A wrong one in the credential fails as a wrong /X= does.
  WriteFile(s.Native("creds/password"), "password2", 0400);
  Finished wrong = RunWithoutTerminal(SampleFixture::Args({}),
                                      s.Env({"CREDENTIALS_DIRECTORY=" + s.Native("creds")}), s.path());
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("The password is wrong"), std::string::npos) << wrong.err;
}

TEST(PasswordFile, RefusedFilesEndTheRunBeforeItStarts) {
  SampleFixture s;
  const std::string file = s.Native("pw");
  // The bytes are a std::string so that a case can hold a NUL: 4 characters, the NUL and 5 more
  // make the length of 10 given there. "seven77\n" has 8 bytes but only 7 characters before its
  // line end, and "\npassword1\n" has an empty first line, so both count as too short.
  const struct {
    std::string bytes;
    mode_t mode;
    const char* says;
  } cases[] = {
      {"password1\n", 0640, "may be read or written by others than its owner"},
      {"password1\n", 0604, "may be read or written by others than its owner"},
      {"password1\n", 0620, "may be read or written by others than its owner"},
      {"seven77\n", 0600, "is shorter than 8 characters"},
      {"\npassword1\n", 0600, "is shorter than 8 characters"},
      {"", 0600, "is shorter than 8 characters"},
      {std::string("pass\0word1", 10), 0600, "holds a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // Each case starts from a new file, so no mode or content is carried over from the case
    // before. In the first round there is nothing to remove, and the result is ignored.
    unlink(file.c_str());
    WriteFile(file, c.bytes, c.mode);
    Finished f = RunWithoutTerminal(SampleFixture::Args({"/CREATE", "/D=C:\\", "--password-file=" + file}),
                                    s.Env(), s.path());
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_NE(f.err.find("sentrine: the password"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find(c.says), std::string::npos) << f.err;
    struct stat st;
    // Each case asks for /CREATE, so a password wrongly accepted would leave a database here. A
    // stat that fails means none was made.
    EXPECT_NE(stat(s.Native("db/FINGERP.SNF").c_str(), &st), 0);
  }
  // 128 characters are one more than the limit. No database exists in this test, so exit code 1
  // alone would prove little; the message shows that the length was the reason.
  WriteFile(file, std::string(128, 'p'), 0600);
  Finished longer = RunWithoutTerminal(SampleFixture::Args({"--password-file=" + file}), s.Env(), s.path());
  EXPECT_EQ(longer.code, 1);
  EXPECT_NE(longer.err.find("is too long: at most 127 characters"), std::string::npos) << longer.err;
  // One path does not exist and the other is a directory. The message must name the path that was
  // given.
  for (const std::string& other : {s.Native("missing"), s.Native("db")}) {
    Finished f = RunWithoutTerminal(SampleFixture::Args({"--password-file=" + other}), s.Env(), s.path());
    EXPECT_EQ(f.code, 1);
    EXPECT_NE(f.err.find("sentrine: the password file " + other), std::string::npos) << f.err;
  }
  ASSERT_EQ(symlink(file.c_str(), s.Native("link").c_str()), 0);
  Finished link =
      RunWithoutTerminal(SampleFixture::Args({"--password-file=" + s.Native("link")}), s.Env(), s.path());
  EXPECT_EQ(link.code, 1) << "a link could lead anywhere";
}

TEST(GnuOptions, UnknownOnesAreRefusedWithExitOne) {
  SampleFixture s;
  for (const char* option : {"--init", "--check", "--config"}) {
    SCOPED_TRACE(option);
    // Apart from the last option this is a complete create run, so the refusal comes from that
    // option alone.
    Finished f =
        RunWithoutTerminal(SampleFixture::Args({"/CREATE", "/D=C:\\", kPassword, option}), s.Env(), s.path());
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.out, "");
    // --config is a known option that lacks its =FILE, so its message starts with "option '"; the
    // other two give "unrecognized option '". The std::string in the comparison makes == compare
    // the text and not two pointers.
    EXPECT_NE(
        f.err.find(std::string("sentrine: ") +
                   (option == std::string("--config") ? "option '" : "unrecognized option '") + option + "'"),
        std::string::npos)
        << f.err;
    EXPECT_NE(f.err.find("Try 'sentrine --help' for more information.\n"), std::string::npos);
    struct stat st;
    EXPECT_NE(stat(s.Native("db/FINGERP.SNF").c_str(), &st), 0) << "no run took place";
  }
}

TEST(GnuOptions, ConfigIsTheProfileSwitch) {
  SampleFixture s;
  WriteFile(s.Native("s.ini"),
            "[sentrine]\nD=C:\\\nSIGN=D:\\FINGERP.SNF\nRD=D:\\GENREP.SNR\nJSON=" + s.Native("out.jsonl") +
                "\noptions=CREATE\n",
            0644);
  // SampleFixture::Args is left out on purpose of the test: the command line holds only the
  // profile and the password, so the drive, both database places and CREATE have to come from the
  // profile.
  Finished c = RunWithoutTerminal({"--config=" + s.Native("s.ini"), kPassword}, s.Env(), s.path());
  ASSERT_EQ(c.code, 0) << c.err;
  EXPECT_NE(c.out.find("The fingerprint database is complete."), std::string::npos) << c.out;
  // The profile's JSON key is the /JSON= of the run.
  json summary = LastLine(s.Read("out.jsonl"));
  EXPECT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["exit_code"], 0);
}

TEST(JsonOption, AnUnwritablePlaceIsARunThatCannotTakePlace) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  // The first place lies in directories that do not exist; the second is itself a directory and
  // cannot be opened as a file. The database was created before, so its absence cannot be the
  // cause of exit code 1.
  for (const std::string& place : {s.Native("no/such/dir/f.jsonl"), s.Native("db")}) {
    SCOPED_TRACE(place);
    Finished f = s.Verify({"/JSON=" + place});
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.out, "") << "the check did not run";
    EXPECT_NE(f.err.find("sentrine: the findings cannot be written to " + place), std::string::npos) << f.err;
  }
}

TEST(Sigterm, StopsTheRunAndEndsTheProgramWithItsSummary) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  // With changes in the tree a complete run would end with 3, which keeps it apart from the 1 of a
  // stopped run.
  s.Infect();
  const std::string out = s.Native("findings.jsonl");
  PtyRun run(SampleFixture::Args({kPassword, "/REPORT=" + s.Native("report.txt"), "/JSON=" + out}), s.Env(),
             s.path());
  ASSERT_TRUE(run.WaitFor("= Sentrine II =")) << run.screen();
  // Held while the signal arrives, so that it comes before the walk.
  run.Signal(SIGSTOP);
  // A SIGTERM sent to a stopped process stays pending and is delivered when SIGCONT lets it go on.
  run.Signal(SIGTERM);
  run.Signal(SIGCONT);
  // Nobody is waited for: the program ends by itself, as a stopped run.
  EXPECT_EQ(run.Wait(), 1) << run.screen();
  // Read only after Wait, when the program has ended and its last line is written.
  json summary = LastLine(s.Read("findings.jsonl"));
  EXPECT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["complete"], false);
  EXPECT_EQ(summary["exit_code"], 1);
  EXPECT_NE(run.screen().find("The run was stopped"), std::string::npos) << run.screen();
  EXPECT_NE(s.Read("report.txt").find("The run was stopped"), std::string::npos) << s.Read("report.txt");
}

}  // namespace

namespace {

TEST(AcceptAll, TakesEveryFindingInTheListsOrderAndRepairsNothing) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  // Read after Infect, so this is the changed content. The comparison at the end would fail if
  // accepting had repaired the file.
  const std::string changed = s.Read("c/DOS/HELLO.COM");
  // Without a terminal to confirm on it needs --yes, and no run takes place.
  const std::string fingerprints = s.Read("db/FINGERP.SNF");
  Finished refused = s.Verify({"--accept-all"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "sentrine: --accept-all without a terminal to confirm on needs --yes\n");
  EXPECT_EQ(s.Read("db/FINGERP.SNF"), fingerprints);

  Finished v = s.Verify({"--accept-all", "--yes"});
  EXPECT_EQ(v.code, 0) << v.out << v.err;
  // Cuts the output off where the report starts, which leaves the eight lines of acceptance. They
  // follow the order of the report's sections: changed, sectors, deleted, companions, new.
  EXPECT_EQ(v.out.substr(0, v.out.find("Sentrine II Integrity Report")),
            "Accepted: C:\\DOS\\HELLO.COM\n"
            "Accepted: C:\\DOS\\COUNT.COM\n"
            "Accepted: C:\\GAMES\\QUIZ.EXE\n"
            "Accepted: Drive 128, cylinder 0, head 1, sector 1\n"
            "Accepted: C:\\TOOLS\\OLDTOOL.COM\n"
            "Accepted: C:\\GAMES\\MAZE.EXE\n"
            "Accepted: C:\\TOOLS\\NEWTOOL.EXE\n"
            "Accepted: C:\\GAMES\\MAZE.COM\n");
  // Accepted, not repaired: the changed program is as the change left it,
  // and the next check finds nothing.
  EXPECT_EQ(s.Read("c/DOS/HELLO.COM"), changed);
  Finished again = s.Verify();
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_NE(again.out.find("None found."), std::string::npos);
}

}  // namespace

namespace {

TEST(CaseTwins, AnUnchangedTreeWithNamesThatDifferOnlyInCaseVerifiesClean) {
  SampleFixture s;
  // Three programs that DOS would call C:\DOS\TWIN.COM.
  WriteFile(s.Native("c/DOS/twin.com"), "lower case", 0644);
  WriteFile(s.Native("c/DOS/TWIN.COM"), "upper case", 0644);
  WriteFile(s.Native("c/DOS/Twin.Com"), "mixed case", 0644);
  Finished c = s.Create();
  ASSERT_EQ(c.code, 0) << c.err;
  // The sample alone gives 7 fingerprinted and 2 passed over. Of the three twins one is taken and
  // two are not: 7 + 1 = 8 and 2 + 2 = 4.
  EXPECT_NE(c.out.find("8 Files fingerprinted\n4 Files passed over\n"), std::string::npos) << c.out;
  // The second round shows that a verify run leaves nothing behind that changes the result of the
  // next.
  for (int night = 0; night < 2; ++night) {
    Finished v = s.Verify({"/REPORT=" + s.Native("report.txt")});
    EXPECT_EQ(v.code, 0) << v.out;
    const std::string report = s.Read("report.txt");
    EXPECT_NE(report.find("\r\nPassed over (cannot be checked):\r\n"), std::string::npos) << report;
    for (const char* twin : {"c/DOS/twin.com", "c/DOS/Twin.Com"})
      EXPECT_NE(report.find(s.Native(twin) + "\r\n"), std::string::npos) << twin << report;
    // find is case-sensitive, so the two twins listed as passed over do not match this upper-case
    // name.
    EXPECT_EQ(report.find("TWIN.COM"), std::string::npos) << "the one taken is unchanged";
  }
}

}  // namespace

namespace {

TEST(ProgramsByContent, ExecFilesAlsoChecksFilesThatAreProgramsByWhatTheyAre) {
  SampleFixture s;
  mkdir(s.Native("c/BIN").c_str(), 0755);
  // The text has no marks of a program; the execute bits of 0755 set it apart from the notes file
  // below, which has 0644.
  WriteFile(s.Native("c/BIN/tool"), "echo a tool\n", 0755);
  // The literal is split because E is a hex digit and would be read as part of \x7f. The length is
  // 1 + 3 + 3 = 7 bytes. Mode 0644 leaves the ELF header as the only sign of a program.
  WriteFile(s.Native("c/BIN/prog"),
            std::string("\x7f"
                        "ELF\x02\x01\x01",
                        7),
            0644);
  WriteFile(s.Native("c/BIN/notes"), "not a program\n", 0644);
  // Without the switch the extension list alone selects.
  Finished plain = s.Create();
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_NE(plain.out.find("7 Files fingerprinted\n"), std::string::npos) << plain.out;
  // With it (here from the profile), the two programs too, not the notes.
  WriteFile(s.Native("s.ini"), "[sentrine]\noptions=EXECFILES\n", 0644);
  const std::string profile = "--config=" + s.Native("s.ini");
  // Without a terminal the question about replacing a database is answered No, and the create run
  // would end with 1. Both files have to go first.
  unlink(s.Native("db/FINGERP.SNF").c_str());
  unlink(s.Native("db/GENREP.SNR").c_str());
  Finished c = s.Create({profile});
  ASSERT_EQ(c.code, 0) << c.err;
  // The 7 of the sample and the two programs, tool and prog.
  EXPECT_NE(c.out.find("9 Files fingerprinted\n"), std::string::npos) << c.out;
  // The switch selects the same files as the profile's option; otherwise tool and prog would turn
  // up as findings.
  EXPECT_EQ(s.Verify({"/EXECFILES"}).code, 0);
  WriteFile(s.Native("c/BIN/tool"), "echo a changed tool\n", 0755);
  Finished v = s.Verify({profile});
  EXPECT_EQ(v.code, 3);
  EXPECT_NE(v.out.find("Changed files that cannot be repaired:\nC:\\BIN\\tool\n"), std::string::npos)
      << v.out;
}

}  // namespace
