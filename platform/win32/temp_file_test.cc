/*
 * Checks where temporary files are made and how they are named, inside a scratch tree that drive
 * C: leads to. The tests compare the start of the path written to out with the expected directory
 * and prefix. Base then gives the bare name, to measure it or look it up.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/win32/win32_testing.h"

namespace {

using W32TempFileTest = Win32Scene;

std::string Base(const char* path) {
  const char* s = std::strrchr(path, '\\');
  return s ? s + 1 : path;
}

TEST_F(W32TempFileTest, InTmpWithThePrefixNewAndDistinct) {
  std::set<std::string> made;
  for (int i = 0; i < 50; ++i) {
    char out[260];
    ASSERT_EQ(1, CreateTempFile("FIN", out));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(0u, std::string(out).rfind(dir.Native("tmp") + "\\FIN", 0)) << out;
    EXPECT_EQ(9u, Base(out).size()) << out;  // FIN and six characters
    EXPECT_TRUE(std::filesystem::is_regular_file(out));
    EXPECT_EQ(0u, std::filesystem::file_size(out));
    made.insert(out);
  }
  EXPECT_EQ(50u, made.size());
}

// Where TMP names no usable directory, the file is made in C:\ (here the
// scratch tree C: leads to); without TMP, the same.
TEST_F(W32TempFileTest, WithoutAUsableTmpTheFileGoesToTheRootOfC) {
  char out[260];
  SetEnv("TMP", dir.Native("missing"));
  ASSERT_EQ(1, CreateTempFile("SUM", out));
  EXPECT_EQ(0u, std::string(out).rfind("C:\\SUM", 0)) << out;
  EXPECT_TRUE(Has(Base(out)));
  UnsetEnv("TMP");
  ASSERT_EQ(1, CreateTempFile("REP", out));
  EXPECT_EQ(0u, std::string(out).rfind("C:\\REP", 0)) << out;
}

TEST_F(W32TempFileTest, BesideADatabaseInItsOwnDirectoryAndBadPrefixesRefused) {
  std::filesystem::create_directories(dir.Native("c/DB"));
  char out[260];
  ASSERT_EQ(1, CreateTempFileBeside("C:\\DB\\FINGERP.SNF", "UPD", out));
  EXPECT_EQ(0u, std::string(out).rfind("C:\\DB\\FINGERP.SNF.UPD", 0)) << out;
  // 11 for FINGERP.SNF, 1 for the dot, 3 for UPD and 6 random characters.
  EXPECT_EQ(21u, Base(out).size()) << out;
  EXPECT_TRUE(Has("DB/" + Base(out)));
  EXPECT_EQ(0, CreateTempFileBeside("C:\\NODIR\\FINGERP.SNF", "UPD", out));
  // Three contain a separator or colon; the last has 13 characters, over the limit of 8.
  for (const char* bad : {"A\\B", "A/B", "C:", "TOOLONGPREFIX"}) {
    EXPECT_EQ(0, CreateTempFile(bad, out)) << bad;
    EXPECT_EQ(0, CreateTempFileBeside("C:\\DB\\X", bad, out)) << bad;
  }
}

}  // namespace
