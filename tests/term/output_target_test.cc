// "/REPORT=" and "/JSON=" naming a planted link or a device: the run is
// refused before it starts, nothing is written through the name, and a
// plain file under the name is replaced whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/term/program_run.h"
#include "tests/term/sample_fixture.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Target {
  const char* what;
  bool link_to_victim;  // else a link to the device /dev/null
};

const Target kTargets[] = {{"link to another user's file", true}, {"link to a device", false}};

TEST(OutputTargets, ALinkOrADeviceUnderTheNameIsRefusedWithCodeOne) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  const std::string victim = s.Native("victim");
  for (const char* sw : {"/REPORT=", "/JSON="}) {
    for (const Target& t : kTargets) {
      SCOPED_TRACE(std::string(sw) + " " + t.what);
      std::filesystem::remove(s.Native("out.txt"));
      WriteFile(victim, "keep me");
      ASSERT_EQ(symlink(t.link_to_victim ? victim.c_str() : "/dev/null", s.Native("out.txt").c_str()), 0);
      Finished v = s.Verify({sw + s.Native("out.txt")});
      EXPECT_EQ(v.code, 1);
      EXPECT_NE(v.err.find("out.txt"), std::string::npos) << v.err;
      EXPECT_NE(v.err.find("is not a plain file"), std::string::npos) << v.err;
      EXPECT_EQ(v.out, "") << "no run took place";
      EXPECT_EQ(s.Read("victim"), "keep me");
      struct stat st;
      ASSERT_EQ(lstat(s.Native("out.txt").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(stat("/dev/null", &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
    }
  }
  // The device named directly.
  for (const char* sw : {"/REPORT=", "/JSON="}) {
    Finished v = s.Verify({std::string(sw) + "/dev/null"});
    EXPECT_EQ(v.code, 1) << sw;
    EXPECT_NE(v.err.find("is not a plain file"), std::string::npos) << v.err;
  }
}

// A plain file under the name is replaced by the whole new output, with
// nothing left beside it.
TEST(OutputTargets, APlainFileIsReplacedWhole) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  WriteFile(s.Native("out/report.txt"), std::string(10000, 'x'));
  WriteFile(s.Native("out/findings.jsonl"), std::string(10000, 'x'));
  Finished v = s.Verify({"/REPORT=" + s.Native("out/report.txt"), "/JSON=" + s.Native("out/findings.jsonl")});
  EXPECT_EQ(v.code, 3) << v.err;
  EXPECT_EQ(s.Read("out/report.txt").rfind("Sentrine II Integrity Report - Date: ", 0), 0u);
  EXPECT_EQ(s.Read("out/report.txt").find('x'), std::string::npos);
  EXPECT_EQ(s.Read("out/findings.jsonl").rfind("{\"", 0), 0u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.Native("out")), {}), 2);
}

}  // namespace
