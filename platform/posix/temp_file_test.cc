#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string Base(const char* path) {
  const char* s = std::strrchr(path, '/');
  const char* b = std::strrchr(path, '\\');
  if (b > s) s = b;
  return s ? s + 1 : path;
}

TEST(TempFile, TmpComesFirstThenTmpdir) {
  ScratchDir a, b;
  char out[260];
  {
    ScopedEnv tmp("TMP", a.path().c_str());
    ScopedEnv tmpdir("TMPDIR", b.path().c_str());
    ASSERT_EQ(CreateTempFile("FIN", out), 1);
    EXPECT_EQ(std::string(out).rfind(a.path() + "/FIN", 0), 0u) << out;
  }
  {
    ScopedEnv tmp("TMP", nullptr);
    ScopedEnv tmpdir("TMPDIR", b.path().c_str());
    ASSERT_EQ(CreateTempFile("SUM", out), 1);
    EXPECT_EQ(std::string(out).rfind(b.path() + "/SUM", 0), 0u) << out;
  }
  {
    ScopedEnv tmp("TMP", (a.path() + "/missing").c_str());
    ScopedEnv tmpdir("TMPDIR", nullptr);
    ASSERT_EQ(CreateTempFile("REP", out), 1);
    EXPECT_EQ(std::string(out).rfind("/tmp/REP", 0), 0u) << out;
    unlink(out);
  }
}

TEST(TempFile, FilesAreNewEmptyPrivateAndDistinct) {
  ScratchDir a;
  ScopedEnv tmp("TMP", a.path().c_str());
  char one[260], two[260];
  ASSERT_EQ(CreateTempFile("UPD", one), 1);
  ASSERT_EQ(CreateTempFile("UPD", two), 1);
  EXPECT_STRNE(one, two);
  struct stat st;
  ASSERT_EQ(stat(one, &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(Base(one).compare(0, 3, "UPD"), 0);
  EXPECT_EQ(CreateTempFile("../X", one), 0) << "a prefix cannot leave the directory";
}

TEST(TempFile, BesideADosPathStaysInItsDirectoryAndForm) {
  ScratchDir a;
  ScopedEnv drives("SENTRINE_DRIVES", ("C=" + a.path()).c_str());
  a.Write("Data/FINGERP.SNF", "x");
  char out[260];
  ASSERT_EQ(CreateTempFileBeside("C:\\DATA\\FINGERP.SNF", "FIN", out), 1);
  EXPECT_EQ(std::string(out).rfind("C:\\DATA\\FINGERP.SNF.FIN", 0), 0u) << out;
  EXPECT_EQ(access(a.Native("Data/" + Base(out)).c_str(), F_OK), 0);
  EXPECT_EQ(CreateTempFileBeside("C:\\NODIR\\X.SNF", "FIN", out), 0);
  EXPECT_EQ(CreateTempFileBeside("Q:\\X.SNF", "FIN", out), 0);
}

TEST(TempFile, BesideAHostPath) {
  ScratchDir a;
  char out[260];
  ASSERT_EQ(CreateTempFileBeside((a.path() + "/db.snf").c_str(), "OLD", out), 1);
  EXPECT_EQ(std::string(out).rfind(a.path() + "/db.snf.OLD", 0), 0u) << out;
}

}  // namespace
