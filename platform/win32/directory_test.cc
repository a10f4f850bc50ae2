/*
 * Checks W32Directory and ListFileNames against real files that the scene shows as drive C:. Put
 * creates a file under the scene's "c" directory, and the tests then list it by its DOS path. List
 * walks a whole pattern into a map, so one comparison catches missing entries, extra ones and
 * wrong sizes. Other tests cover listings with nothing to deliver and walks given up early.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/file_names.h"
#include "platform/win32/win32_testing.h"

namespace {

using W32DirectoryTest = Win32Scene;

// Every entry of one listing: path → size, or -1 for a directory.
std::map<std::string, long> List(const char* pattern) {
  std::map<std::string, long> out;
  W32Directory d(pattern);
  for (d.First(); !d.End(); d.Next()) {
    char path[260];
    if (d.CurrentIs()) {
      Directory* sub = d.CurrentDirectory();
      EXPECT_NE(nullptr, sub);
      // EXPECT_NE does not end the function, so a null entry is skipped here before it is used.
      if (!sub) continue;
      sub->Name(path);
      out[path] = -1;
    } else {
      File* f = d.CurrentFile();
      EXPECT_NE(nullptr, f);
      if (!f) continue;
      f->PathName(path);
      out[path] = static_cast<long>(f->Size());
    }
  }
  return out;
}

TEST_F(W32DirectoryTest, ListsFilesWithTheirSizesAndDirectoriesButNotTheDefaultOnes) {
  Put("FOO.COM", "12345");
  Put("SUB/INNER.EXE", "12");
  Put("HIDDEN.SYS", "1");
  SetFileAttributesA(dir.Native("c/HIDDEN.SYS").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  W32Directory root("C:\\*.*");
  char name[260];
  root.Name(name);
  EXPECT_STREQ("C:", name);
  const std::map<std::string, long> expected = {{"C:\\FOO.COM", 5}, {"C:\\HIDDEN.SYS", 1}, {"C:\\SUB", -1}};
  EXPECT_EQ(expected, List("C:\\*.*"));
  EXPECT_EQ((std::map<std::string, long>{{"C:\\SUB\\INNER.EXE", 2}}), List("C:\\SUB\\*.*"));
}

TEST_F(W32DirectoryTest, EmptyAndMissingDirectoriesEndAtOnce) {
  std::filesystem::create_directories(dir.Native("c/EMPTY"));
  // The empty pattern makes StartListing answer 0 before it allocates a listing.
  for (const char* pattern : {"C:\\EMPTY\\*.*", "C:\\MISSING\\*.*", ""}) {
    W32Directory d(pattern);
    d.First();
    EXPECT_TRUE(d.End()) << pattern;
    EXPECT_EQ(nullptr, d.CurrentFile());
    EXPECT_EQ(nullptr, d.CurrentDirectory());
  }
}

TEST_F(W32DirectoryTest, AStoppedWalkEndsItsListingAndFileNamesListOnlyFiles) {
  for (int i = 0; i < 5; ++i) Put("MANY/F" + std::to_string(i) + ".COM", "x");
  Put("MANY/SUB/X.EXE", "x");
  for (int round = 0; round < 300; ++round) {  // no listing is left open
    W32Directory d("C:\\MANY\\*.*");
    d.First();
    // Shows that a listing is really under way when d is destroyed, with entries still to come.
    ASSERT_FALSE(d.End());
  }
  std::map<std::string, int> names;
  ASSERT_EQ(1,
            ListFileNames(
                "C:\\MANY\\",
                [](const char* n, void* c) { (*static_cast<std::map<std::string, int>*>(c))[n]++; }, &names));
  EXPECT_EQ(5u, names.size());
  EXPECT_EQ(0u, names.count("SUB"));
  // A directory that cannot be listed answers 0, unlike one that merely holds no files.
  EXPECT_EQ(0, ListFileNames(
                   "C:\\NOPE", [](const char*, void*) {}, nullptr));
}

}  // namespace
