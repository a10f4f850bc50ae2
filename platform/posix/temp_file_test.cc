/*
 * Exercises the creation of temporary files against real scratch directories, steering the choice
 * of directory through TMP and TMPDIR and the DOS drive mapping through SENTRINE_DRIVES. The cases
 * follow three routes: a named file in a temporary directory, a stream whose name is already gone,
 * and a file beside a given path that a rename can later put in its place. Results are checked on
 * the file system itself, by mode bits, link count and directory entries, and not by return values
 * alone. The last case covers the random source that the names are drawn from.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/scoped_env.h"
#include "platform/random_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

// Either separator ends the directory part, whichever comes last, since results may be in DOS or
// host form: "C:\DATA\F" gives "F", and a path without a separator comes back whole.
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
    // rfind with position 0 can match only at the start, so this is a prefix test; the six random
    // characters after "FIN" stay unchecked.
    EXPECT_EQ(std::string(out).rfind(a.path() + "/FIN", 0), 0u) << out;
  }
  {
    ScopedEnv tmp("TMP", nullptr);
    ScopedEnv tmpdir("TMPDIR", b.path().c_str());
    ASSERT_EQ(CreateTempFile("SUM", out), 1);
    EXPECT_EQ(std::string(out).rfind(b.path() + "/SUM", 0), 0u) << out;
  }
  {
    // A directory that does not exist is passed over, not an error: with TMPDIR unset too, the
    // search ends at /tmp.
    ScopedEnv tmp("TMP", (a.path() + "/missing").c_str());
    ScopedEnv tmpdir("TMPDIR", nullptr);
    ASSERT_EQ(CreateTempFile("REP", out), 1);
    EXPECT_EQ(std::string(out).rfind("/tmp/REP", 0), 0u) << out;
    // This file lies outside the scratch directories, so the test has to delete it itself.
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
  // The directory is "Data" on the host but "DATA" in the DOS path below, so the mapping has to
  // find it regardless of case.
  a.Write("Data/FINGERP.SNF", "x");
  char out[260];
  ASSERT_EQ(CreateTempFileBeside("C:\\DATA\\FINGERP.SNF", "FIN", out), 1);
  EXPECT_EQ(std::string(out).rfind("C:\\DATA\\FINGERP.SNF.FIN", 0), 0u) << out;
  EXPECT_EQ(access(a.Native("Data/" + Base(out)).c_str(), F_OK), 0);
  // Beside a file there is no second choice of directory: a missing directory or an unmapped drive
  // fails.
  EXPECT_EQ(CreateTempFileBeside("C:\\NODIR\\X.SNF", "FIN", out), 0);
  EXPECT_EQ(CreateTempFileBeside("Q:\\X.SNF", "FIN", out), 0);
}

TEST(TempFile, BesideAHostPath) {
  ScratchDir a;
  char out[260];
  // db.snf is never created; only its directory has to exist.
  ASSERT_EQ(CreateTempFileBeside((a.path() + "/db.snf").c_str(), "OLD", out), 1);
  EXPECT_EQ(std::string(out).rfind(a.path() + "/db.snf.OLD", 0), 0u) << out;
}

}  // namespace

namespace {

std::vector<std::string> EntriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

// A stream-only temporary file: private, open for reading and writing, and
// without a name anyone could swap once it is made.
TEST(TempFile, AStreamHasNoNameAndIsPrivate) {
  ScratchDir a;
  ScopedEnv tmp("TMP", a.path().c_str());
  // Starts non-empty, so that the empty name below proves the call cleared it.
  char name[260] = "x";
  std::FILE* f = CreateTempStream("SUM", name);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(EntriesOf(a.path()).empty());
  struct stat st;
  ASSERT_EQ(fstat(fileno(f), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_nlink, 0u);
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(std::fwrite("abc", 1, 3, f), 3u);
  // A stream open for update needs a reposition between writing and reading.
  std::rewind(f);
  char back[4] = {0};
  EXPECT_EQ(std::fread(back, 1, 3, f), 3u);
  EXPECT_STREQ(back, "abc");
  std::fclose(f);
  // Beside a database the name stays (it is renamed into place), tagged
  // with the database's name.
  a.Write("DB.SNF", "d");
  f = CreateTempStreamBeside((a.path() + "/DB.SNF").c_str(), "UPD", name);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(name).rfind(a.path() + "/DB.SNF.UPD", 0), 0u) << name;
  ASSERT_EQ(stat(name, &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  std::fclose(f);
}

// A temporary directory others may write without the sticky bit is never
// used, and told as such; sticky (as /tmp is) it is fine. A database's own
// directory is taken as it is.
TEST(TempFile, ADirectoryOpenToOthersIsRefused) {
  ScratchDir open_dir, other;
  ASSERT_EQ(chmod(open_dir.path().c_str(), 0777), 0);
  ScopedEnv tmp("TMP", open_dir.path().c_str());
  ScopedEnv tmpdir("TMPDIR", other.path().c_str());
  char dir[260];
  // The state describes the first variable that is set and does not move on to TMPDIR, whereas
  // creating a file does.
  EXPECT_EQ(TempDirectoryState(dir), TEMP_DIR_UNSAFE);
  EXPECT_EQ(open_dir.path(), dir);
  char out[260];
  ASSERT_EQ(CreateTempFile("SUM", out), 1);
  EXPECT_EQ(std::string(out).rfind(other.path() + "/SUM", 0), 0u) << out;
  std::FILE* f = CreateTempStream("SUM", out);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Must come before the next call, which does put a file in this directory.
  EXPECT_TRUE(EntriesOf(open_dir.path()).empty());
  ASSERT_EQ(CreateTempFileBeside((open_dir.path() + "/DB.SNF").c_str(), "FIN", out), 1);

  ASSERT_EQ(chmod(open_dir.path().c_str(), 01777), 0);
  EXPECT_EQ(TempDirectoryState(dir), TEMP_DIR_OK);
  ScopedEnv missing("TMP", (open_dir.path() + "/missing").c_str());
  EXPECT_EQ(TempDirectoryState(dir), TEMP_DIR_MISSING);
}

// A directory its group may write is as open as one everybody may write
// when someone else owns it: that owner and the group's members could
// replace the files. Owned by us, it is our own choice; sticky, it is fine.
TEST(TempFile, AGroupWritableDirectoryOfAnotherOwnerIsRefused) {
  ScratchDir group_dir, other;
  ASSERT_EQ(chmod(group_dir.path().c_str(), 0770), 0);
  ScopedEnv tmp("TMP", group_dir.path().c_str());
  ScopedEnv tmpdir("TMPDIR", other.path().c_str());
  char dir[260];
  EXPECT_EQ(TempDirectoryState(dir), TEMP_DIR_OK) << "our own";
  // Giving a directory away normally takes root, so an ordinary user's run ends here as skipped; a
  // group of -1 leaves the group unchanged.
  if (chown(group_dir.path().c_str(), geteuid() + 4242, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "no right to give the directory to another owner";
  EXPECT_EQ(TempDirectoryState(dir), TEMP_DIR_UNSAFE);
  char out[260];
  ASSERT_EQ(CreateTempFile("SUM", out), 1);
  EXPECT_EQ(std::string(out).rfind(other.path() + "/SUM", 0), 0u) << out;
  ASSERT_EQ(chmod(group_dir.path().c_str(), 0750), 0);
  EXPECT_EQ(TempDirectoryState(dir), TEMP_DIR_OK) << "its group cannot write it";
  ASSERT_EQ(chmod(group_dir.path().c_str(), 01770), 0);
  EXPECT_EQ(TempDirectoryState(dir), TEMP_DIR_OK) << "sticky";
  ASSERT_EQ(chown(group_dir.path().c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
}

TEST(RandomBytes, FillsWhatIsAskedAndNeverRepeats) {
  unsigned char a[32] = {0}, b[32] = {0};
  ASSERT_EQ(PlatformRandomBytes(a, sizeof a), 1);
  ASSERT_EQ(PlatformRandomBytes(b, sizeof b), 1);
  // Both buffers start as zeros, so a source that reported success without filling them would fail
  // here too.
  EXPECT_NE(0, std::memcmp(a, b, sizeof a));
  EXPECT_EQ(PlatformRandomBytes(a, 0), 1);
}

}  // namespace
