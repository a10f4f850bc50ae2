/*
 * Exercises the file operations on real files in a scratch directory that SENTRINE_DRIVES maps to
 * C:. Tests act through DOS paths and mostly check the outcome through the directory's host path,
 * so a wrong path translation shows up as a missing or different file. Injected faults are state
 * shared by the whole process, which is why the fixture clears them before and after each test.
 */
#include "platform/stdio_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/posix/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

class StdioFileTest : public ::testing::Test {
 protected:
  StdioFileTest() : drives_("SENTRINE_DRIVES", ("C=" + dir_.path()).c_str()) { FaultReset(); }
  ~StdioFileTest() override { FaultReset(); }
  bool Exists(const std::string& rel) { return access(dir_.Native(rel).c_str(), F_OK) == 0; }
  int WriteFile(const char* path, const std::string& data) {
    std::FILE* f = PlatformFopen(path, "wb");
    if (!f) return 0;
    int ok = PlatformFwrite(data.data(), 1, data.size(), f) == data.size();
    // PlatformFsync stands before ok so that it runs even after a failed write, and the close
    // below likewise runs whatever came before; the file is never left open.
    ok = PlatformFsync(f) && ok;
    return PlatformFclose(f) && ok;
  }
  // dir_ must be declared before drives_: members are built in this order, and the mapping is made
  // from the directory's path.
  ScratchDir dir_;
  ScopedEnv drives_;
};

TEST_F(StdioFileTest, WritesAndReadsThroughDosPaths) {
  // Creates the directory in mixed case, so the upper and lower case DOS names below have to find
  // "Data" without matching its spelling.
  dir_.Write("Data/x", "");
  ASSERT_TRUE(WriteFile("C:\\DATA\\FINGERP.SNF", "abc"));
  EXPECT_EQ(dir_.Read("Data/FINGERP.SNF"), "abc");
  std::FILE* f = PlatformFopen("C:\\data\\fingerp.snf", "rb");
  ASSERT_NE(f, nullptr);
  char buf[4] = {0};
  EXPECT_EQ(std::fread(buf, 1, 3, f), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_TRUE(PlatformFclose(f));
  f = PlatformFopen("C:\\DATA\\FINGERP.SNF", "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(PlatformFwrite("d", 1, 1, f), 1u);
  EXPECT_TRUE(PlatformFclose(f));
  EXPECT_EQ(dir_.Read("Data/FINGERP.SNF"), "abcd");
}

TEST_F(StdioFileTest, ReadingRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo(dir_.Native("PIPE").c_str(), 0600), 0);
  EXPECT_EQ(PlatformFopen("C:\\PIPE", "rb"), nullptr);  // and does not block
  EXPECT_EQ(PlatformFopen("C:\\", "rb"), nullptr);
  EXPECT_EQ(PlatformFopen("C:\\MISSING", "rb"), nullptr);
  // Q: has no entry in the mapping, so even a mode that creates files has nowhere to put one.
  EXPECT_EQ(PlatformFopen("Q:\\X", "wb"), nullptr);
  EXPECT_EQ(PlatformFopen("C:\\X", "q"), nullptr);
}

TEST_F(StdioFileTest, ExclusiveCreation) {
  std::FILE* f = PlatformFopen("C:\\NEW", "wbx");
  ASSERT_NE(f, nullptr);
  PlatformFclose(f);
  // The x becomes O_EXCL, so the second open fails where a plain "wb" would have emptied the file.
  EXPECT_EQ(PlatformFopen("C:\\NEW", "wbx"), nullptr);
}

TEST_F(StdioFileTest, EachInjectedFaultFailsItsOperation) {
  FaultFailNth(FAULT_OPEN, 1);
  EXPECT_EQ(WriteFile("C:\\A", "x"), 0);
  EXPECT_FALSE(Exists("A"));
  std::FILE* r;
  dir_.Write("R", "r");
  FaultFailNth(FAULT_OPEN, 1);
  r = PlatformFopen("C:\\R", "rb");  // reading is not an open that can fail this way
  ASSERT_NE(r, nullptr);
  PlatformFclose(r);
  // The read did not use up the armed fault; left in place, it would fail the first WriteFile
  // below.
  FaultReset();

  // One WriteFile passes through all three operations: the write, the flush inside PlatformFsync,
  // and the close. Whichever is armed must turn the result to 0.
  for (FaultOp op : {FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE}) {
    FaultFailNth(op, 1);
    EXPECT_EQ(WriteFile("C:\\B", "x"), 0) << op;
  }
  EXPECT_EQ(WriteFile("C:\\B", "x"), 1) << "each fault fires once";

  dir_.Write("FROM", "1");
  FaultFailNth(FAULT_RENAME, 1);
  EXPECT_EQ(PlatformReplace("C:\\FROM", "C:\\TO"), 0);
  FaultFailNth(FAULT_RENAME, 1);
  EXPECT_EQ(PlatformRename("C:\\FROM", "C:\\TO"), 0);
  FaultFailNth(FAULT_RENAME, 1);
  EXPECT_EQ(PlatformMove("C:\\FROM", "C:\\TO"), 0);
  // The fault is tested before any path is touched, so all three failed calls must leave the
  // source where it was.
  EXPECT_TRUE(Exists("FROM"));
  EXPECT_FALSE(Exists("TO"));
}

TEST_F(StdioFileTest, TheSecondCallFailsWhenArmedForTwo) {
  FaultFailNth(FAULT_WRITE, 2);
  std::FILE* f = PlatformFopen("C:\\N", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(PlatformFwrite("a", 1, 1, f), 1u);
  EXPECT_EQ(PlatformFwrite("b", 1, 1, f), 0u);
  EXPECT_EQ(PlatformFwrite("c", 1, 1, f), 1u);
  PlatformFclose(f);
  // The count runs over calls: the first passes, the second fails and writes nothing, the third
  // passes again, which leaves "ac".
  EXPECT_EQ(dir_.Read("N"), "ac");
}

TEST_F(StdioFileTest, RenameRefusesATakenNameReplaceTakesIt) {
  dir_.Write("NEW", "new");
  dir_.Write("OLD", "old");
  // A refused rename must also leave the target's contents alone, hence the read that follows.
  EXPECT_EQ(PlatformRename("C:\\NEW", "C:\\OLD"), 0);
  EXPECT_EQ(dir_.Read("OLD"), "old");
  EXPECT_EQ(PlatformReplace("C:\\NEW", "C:\\OLD"), 1);
  EXPECT_EQ(dir_.Read("OLD"), "new");
  EXPECT_FALSE(Exists("NEW"));
  EXPECT_EQ(PlatformRename("C:\\OLD", "C:\\FRESH"), 1);
  EXPECT_EQ(PlatformMove("C:\\FRESH", "C:\\MOVED"), 1);
  EXPECT_EQ(dir_.Read("MOVED"), "new");
  EXPECT_EQ(PlatformRemove("C:\\MOVED"), 1);
  EXPECT_EQ(PlatformRemove("C:\\MOVED"), 0);
}

TEST_F(StdioFileTest, MoveAcrossFileSystemsCopiesAndDeletes) {
  // /dev/shm is a tmpfs on Linux; the scratch directory usually is not.
  ScopedEnv tmp("SENTRINE_DRIVES", ("C=" + dir_.path() + ";S=/dev/shm").c_str());
  struct stat a, b;
  // On one file system a plain rename would succeed and the copy would never run, so the test
  // would prove nothing.
  if (stat("/dev/shm", &b) != 0 || stat(dir_.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system to move to";
  // Larger than the copy's 65536-byte buffer, so the loop needs two passes with data, 65536 and
  // 34464 bytes.
  dir_.Write("BIG", std::string(100000, 'q'));
  // The process id keeps runs at the same time from sharing a file in /dev/shm, which lies outside
  // the scratch directory and is cleaned up by the last line.
  const std::string target = "S:\\sentrine-move-" + std::to_string(getpid());
  ASSERT_EQ(PlatformMove("C:\\BIG", target.c_str()), 1);
  EXPECT_FALSE(Exists("BIG"));
  std::FILE* f = PlatformFopen(target.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Room for twice the expected size, so surplus bytes in the copy would be read and fail the
  // comparison.
  std::string got(200000, 0);
  got.resize(std::fread(&got[0], 1, got.size(), f));
  PlatformFclose(f);
  EXPECT_EQ(got, std::string(100000, 'q'));
  PlatformRemove(target.c_str());
}

// The separator or the drive's colon stays in the answer, so a file name can be appended directly;
// a bare name gives an empty string.
TEST(PlatformDirectoryOf, Table) {
  struct Case {
    const char* path;
    const char* dir;
  } cases[] = {{"C:\\DATA\\FINGERP.SNF", "C:\\DATA\\"},
               {"C:\\X", "C:\\"},
               {"C:X", "C:"},
               {"FINGERP.SNF", ""},
               {"/tmp/SUMab", "/tmp/"},
               {"", ""}};
  for (const Case& c : cases) {
    // PlatformDirectoryOf writes at most 259 characters and the terminator.
    char out[260];
    PlatformDirectoryOf(c.path, out);
    EXPECT_STREQ(out, c.dir) << c.path;
  }
}

}  // namespace
