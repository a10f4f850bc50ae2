// Runs that tell the truth when nobody watches: one run per database (two
// real processes), database pairs that are all or nothing, native paths in
// the database switches, messages that name the cause.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/term/program_run.h"
#include "tests/term/sample_fixture.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(OneRunPerDatabase, ASecondRunIsRefusedAtOnceWhileAResultListIsOpen) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  const std::string fingerprints = s.Read("db/FINGERP.SNF"), repairs = s.Read("db/GENREP.SNR");

  // The first run holds the databases while its result list is open.
  PtyRun first(SampleFixture::Args({kPassword}), s.Env(), s.path());
  ASSERT_TRUE(first.WaitFor("[X] Close")) << first.screen();

  const std::string busy =
      "Sentrine II - Error: The fingerprint database D:\\FINGERP.SNF is in use by another run of the "
      "program. "
      "Try again when that run has ended.\n"
      "  (answered OK: no terminal to ask on)\n";
  Finished verify = s.Verify();
  EXPECT_EQ(verify.code, 1);
  EXPECT_EQ(verify.err, busy);
  EXPECT_EQ(verify.out, "");
  // A create run that would replace them is refused the same way, before it
  // asks anything.
  Finished create = s.Create();
  EXPECT_EQ(create.code, 1);
  EXPECT_EQ(create.err.find("Database exists"), std::string::npos) << create.err;
  EXPECT_NE(create.err.find("is in use by another run of the program"), std::string::npos) << create.err;
  EXPECT_EQ(s.Read("db/FINGERP.SNF"), fingerprints);
  EXPECT_EQ(s.Read("db/GENREP.SNR"), repairs);

  first.Type("x");
  EXPECT_EQ(first.Wait(), 3);
  // Free again once the first run has ended.
  Finished again = s.Verify();
  EXPECT_EQ(again.code, 3);
  EXPECT_EQ(again.err.find("in use"), std::string::npos) << again.err;
}

TEST(AllOrNothing, ARepairDatabaseThatCannotBeMadeFailsTheCreateBeforeTheWalk) {
  SampleFixture s;
  Finished c = RunWithoutTerminal(
      {"/CREATE", "/D=C:\\", kPassword, "/SIGN=D:\\FINGERP.SNF", "/RD=D:\\NO\\SUCH\\REP.SNR"}, s.Env(),
      s.path());
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(
      c.err,
      "Sentrine II - Error: The repair database D:\\NO\\SUCH\\REP.SNR could not be made: its place cannot be "
      "written to (a missing or read-only directory, or a drive that does not exist).\n"
      "  (answered OK: no terminal to ask on)\n");
  EXPECT_EQ(c.out.find("complete"), std::string::npos) << c.out;
  EXPECT_FALSE(Exists(s.Native("db/FINGERP.SNF")));
  // The next unattended create is not stopped by a stub.
  Finished next = s.Create();
  EXPECT_EQ(next.code, 0) << next.err;
}

TEST(AllOrNothing, AFingerprintDatabaseThatCannotBeMadeLeavesNoRepairDatabase) {
  SampleFixture s;
  // A /SIGN= value that is no usable path: a directory of that name.
  mkdir(s.Native("db/FP.SNF").c_str(), 0700);
  Finished c = RunWithoutTerminal({"/CREATE", "/D=C:\\", kPassword, "/SIGN=D:\\FP.SNF", "/RD=D:\\GENREP.SNR"},
                                  s.Env(), s.path());
  EXPECT_EQ(c.code, 1);
  EXPECT_FALSE(Exists(s.Native("db/GENREP.SNR")));
}

TEST(NativePaths, DatabaseExclusionAndProfileSwitchesTakeNativePaths) {
  SampleFixture s;
  const std::string fp = s.Native("db") + "/native/FP.SNF", rd = s.Native("db") + "/native/REP.SNR";
  mkdir((s.Native("db") + "/native").c_str(), 0700);
  // The password comes from the profile file only.
  {
    std::ofstream ini(s.Native("s.ini"));
    ini << "[sentrine]\nX=password1\n";
    std::ofstream ex(s.Native("ex.snx"));
    ex << "C:\\GAMES\n";
  }
  const std::vector<std::string> common = {"/SIGN=" + fp, "/RD=" + rd, "/INI=" + s.Native("s.ini"),
                                           "/EXCLUDE=" + s.Native("ex.snx")};
  std::vector<std::string> create = {"/CREATE", "/D=C:\\"};
  create.insert(create.end(), common.begin(), common.end());
  Finished c = RunWithoutTerminal(create, s.Env(), s.path());
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_TRUE(Exists(fp));
  EXPECT_TRUE(Exists(rd));
  Finished v = RunWithoutTerminal(common, s.Env(), s.path());
  EXPECT_EQ(v.code, 0) << v.err;
  EXPECT_NE(v.out.find("None found."), std::string::npos) << v.out;
  s.Infect();
  v = RunWithoutTerminal(common, s.Env(), s.path());
  EXPECT_EQ(v.code, 3);
  // The excluded directory is not walked.
  EXPECT_EQ(v.out.find("C:\\GAMES"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("C:\\DOS\\HELLO.COM"), std::string::npos) << v.out;
}

TEST(TruthfulMessages, ADatabaseOnADriveThatIsNotThereIsNamed) {
  SampleFixture s;
  Finished v = RunWithoutTerminal({kPassword, "/SIGN=Q:\\FINGERP.SNF"}, s.Env(), s.path());
  EXPECT_EQ(v.code, 1);
  EXPECT_EQ(
      v.err,
      "Sentrine II - Error: The fingerprint database Q:\\FINGERP.SNF is on drive Q:, which does not exist.\n"
      "  (answered OK: no terminal to ask on)\n");
  Finished c = RunWithoutTerminal(
      {"/CREATE", "/D=C:\\", kPassword, "/SIGN=Q:\\FINGERP.SNF", "/RD=D:\\GENREP.SNR"}, s.Env(), s.path());
  EXPECT_EQ(c.code, 1);
  EXPECT_NE(c.err.find("is on drive Q:, which does not exist."), std::string::npos) << c.err;
  EXPECT_FALSE(Exists(s.Native("db/GENREP.SNR")));
}

}  // namespace
