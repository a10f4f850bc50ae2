#include "platform/stdio_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/replace_swap.h"
#include "platform/win32/win32_testing.h"

namespace {

using W32StdioTest = Win32Scene;

TEST_F(W32StdioTest, BytesAreKeptAsTheyAreAndExclusiveCreationRefusesAnExistingFile) {
  std::FILE* f = PlatformFopen("C:\\LOG.TXT", "w");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(1u, PlatformFwrite("a\nb\r\n\x1A", 6, 1, f));
  EXPECT_EQ(1, PlatformFsync(f));
  EXPECT_EQ(1, PlatformFclose(f));
  EXPECT_EQ(std::string("a\nb\r\n\x1A"), Get("LOG.TXT"));
  f = PlatformFopen("C:\\LOG.TXT", "r");
  ASSERT_NE(nullptr, f);
  char buf[16];
  EXPECT_EQ(6u, std::fread(buf, 1, sizeof buf, f));  // no end-of-file at ^Z, no CR removed
  PlatformFclose(f);
  f = PlatformFopen("C:\\LOG.TXT", "ab");
  ASSERT_NE(nullptr, f);
  PlatformFwrite("+", 1, 1, f);
  PlatformFclose(f);
  EXPECT_EQ(std::string("a\nb\r\n\x1A+"), Get("LOG.TXT"));
  EXPECT_EQ(nullptr, PlatformFopen("C:\\LOG.TXT", "wbx"));
  EXPECT_EQ(std::string("a\nb\r\n\x1A+"), Get("LOG.TXT"));
  f = PlatformFopen("C:\\NEW.TXT", "wbx");
  ASSERT_NE(nullptr, f);
  PlatformFclose(f);
  EXPECT_TRUE(Has("NEW.TXT"));
}

TEST_F(W32StdioTest, DevicesAndDirectoriesDoNotOpen) {
  std::filesystem::create_directories(dir.Native("c/SUB"));
  for (const char* name : {"NUL", "CON", "C:\\SUB\\NUL", "C:\\SUB", "\\\\.\\PIPE\\nothing"}) {
    EXPECT_EQ(nullptr, PlatformFopen(name, "rb")) << name;
    EXPECT_EQ(nullptr, PlatformFopen(name, "wb")) << name;
  }
  FaultFailNth(FAULT_OPEN, 1);
  EXPECT_EQ(nullptr, PlatformFopen("C:\\X.TXT", "wb"));
  EXPECT_FALSE(Has("X.TXT"));
}

// The replace puts the new file in place whatever the kind (the Windows 95
// kind by the swap), leaves no "OLD" file behind, and a plain rename never
// replaces.
TEST_F(W32StdioTest, ReplaceAndRename) {
  Put("DB.SNF", "old");
  Put("NEW.TMP", "new");
  EXPECT_EQ(0, PlatformRename("C:\\NEW.TMP", "C:\\DB.SNF"));
  EXPECT_EQ("old", Get("DB.SNF"));
  EXPECT_EQ(1, PlatformReplace("C:\\NEW.TMP", "C:\\DB.SNF"));
  EXPECT_EQ("new", Get("DB.SNF"));
  EXPECT_FALSE(Has("NEW.TMP"));
  // The swap, as on the Windows 95 kind, in any kind.
  Put("NEW.TMP", "newer");
  FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 1);
  EXPECT_EQ(1, PlatformReplace("C:\\NEW.TMP", "C:\\DB.SNF"));
  EXPECT_EQ("newer", Get("DB.SNF"));
  int names = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Native("c"))) {
    (void)e;
    ++names;
  }
  EXPECT_EQ(1, names) << "no OLD file left";
  // The second rename of the swap fails: the old file is back in place.
  Put("NEW.TMP", "newest");
  FaultFailNth(FAULT_NO_ATOMIC_REPLACE, 1);
  FaultFailNth(FAULT_RENAME, 2);
  EXPECT_EQ(0, PlatformReplace("C:\\NEW.TMP", "C:\\DB.SNF"));
  EXPECT_EQ("newer", Get("DB.SNF"));
  EXPECT_EQ("newest", Get("NEW.TMP"));
  // A move replaces too, and a removed file is gone.
  EXPECT_EQ(1, PlatformMove("C:\\NEW.TMP", "C:\\DB.SNF"));
  EXPECT_EQ("newest", Get("DB.SNF"));
  EXPECT_EQ(1, PlatformRemove("C:\\DB.SNF"));
  EXPECT_EQ(0, PlatformRemove("C:\\DB.SNF"));
}

TEST(W32DirectoryOf, Table) {
  struct Case {
    const char* path;
    const char* dir;
  } cases[] = {{"C:\\DB\\X.SNF", "C:\\DB\\"}, {"C:X.SNF", "C:"}, {"X.SNF", ""}, {"C:\\X", "C:\\"}};
  for (const Case& c : cases) {
    char out[260];
    PlatformDirectoryOf(c.path, out);
    EXPECT_STREQ(c.dir, out) << c.path;
  }
}

}  // namespace
