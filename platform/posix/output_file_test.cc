#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/posix/non_files_testing.h"
#include "platform/stdio_file.h"
#include "tests/support/scratch_dir.h"

namespace {

// In a directory others can write, a link planted under the output's name
// would turn a write by name into a write of the file it leads to, and a
// device under it would be replaced by a file. Each is refused, before the
// output is made and again when it is to be put in place; what the link
// leads to, and the device, stay untouched.
TEST(OutputFilePosix, LinksDevicesDirectoriesAndFifosAreRefused) {
  ScratchDir dir;
  dir.Write("victim", "root's file");
  const std::string target = dir.Native("report.txt");
  for (const NonFile& c : kNonFiles) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(target);
    ASSERT_EQ(c.make(target, dir.Native("victim")), 0);
    EXPECT_EQ(OutputTargetOf(target.c_str()), OUTPUT_TARGET_REFUSED);
    OutputFile out(target.c_str());
    EXPECT_EQ(out.stream(), nullptr);
    EXPECT_TRUE(out.refused());
    EXPECT_EQ(dir.Read("victim"), "root's file");
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
  // The device itself.
  EXPECT_EQ(OutputTargetOf("/dev/null"), OUTPUT_TARGET_REFUSED);

  // A link planted while the output is written is not written through
  // either: the output is given up.
  std::filesystem::remove_all(target);
  OutputFile late(target.c_str());
  ASSERT_NE(late.stream(), nullptr);
  ASSERT_EQ(symlink(dir.Native("victim").c_str(), target.c_str()), 0);
  EXPECT_EQ(late.Commit(), 0);
  EXPECT_TRUE(late.refused());
  EXPECT_EQ(dir.Read("victim"), "root's file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// The output is read as the file it replaces was, or as any new file the
// user makes; the temporary file's owner-only mode does not stay.
TEST(OutputFilePosix, PermissionsOfTheOldFileOrOfANewOne) {
  ScratchDir dir;
  dir.Write("old.txt", "old");
  ASSERT_EQ(chmod(dir.Native("old.txt").c_str(), 0640), 0);
  const mode_t mask = umask(022);
  for (const char* name : {"old.txt", "new.txt"}) {
    OutputFile out(dir.Native(name).c_str());
    ASSERT_NE(out.stream(), nullptr);
    EXPECT_EQ(out.Commit(), 1);
  }
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(dir.Native("old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(dir.Native("new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace
