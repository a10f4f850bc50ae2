/*
 * Checks how a path divides into name and extension, and that an overlong path leaves an object
 * with an empty name that refuses to open.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/file.h"

namespace {

// Names only: a size other than -1 keeps the constructor off the disk.
TEST(FileNames, NameAndExtensionTable) {
  // In C:\DIR.X\NAME the dot belongs to the directory, so the expected extension is empty: only
  // the leaf is searched.
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\DOS\\FORMAT.COM", "FORMAT.COM", "COM"},
      {"C:\\X\\README", "README", ""},
      {"C:\\X\\A.B.C", "A.B.C", "B"},
      {"C:\\X\\PROG.EXEC", "PROG.EXEC", "EXE"},
      {"C:\\X\\A.TAR.GZ", "A.TAR.GZ", "TAR"},
      {"FOO.EXE", "FOO.EXE", "EXE"},
      {"C:\\X\\.E", ".E", "E"},
      {"C:\\X\\TRAIL.", "TRAIL.", ""},
      {"C:\\DIR.X\\NAME", "NAME", ""},
      {"C:\\", "", ""},
  };
  for (const auto& c : cases) {
    W32FileReadOnly f(c.path, 0);
    char name[260], path[260], ext[4];
    // With no zero byte left in ext, the comparison relies on FileExtension writing its own
    // terminator.
    std::memset(ext, 'z', sizeof ext);
    f.FileName(name);
    f.PathName(path);
    f.FileExtension(ext);
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(path, c.path);
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
}

TEST(FileNames, ANameTooLongForTheBufferOpensNothing) {
  char longname[400];
  // Makes 399 letters, beyond the 259 that fit beside a terminator.
  std::memset(longname, 'A', sizeof longname - 1);
  longname[sizeof longname - 1] = 0;
  W32File f(longname, 0);
  char path[260];
  f.PathName(path);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(f.OpenRead(), 0);
}

}  // namespace
