#include "engine/seen_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SeenFilesTest, AnswersInAnyOrderWithoutRegardToCase) {
  SeenFiles seen;
  EXPECT_FALSE(seen.Contains("C:\\A.EXE"));
  std::vector<std::string> paths;
  for (int i = 0; i < 3000; ++i) paths.push_back("C:\\DIR" + std::to_string(i % 37) + "\\File" + std::to_string(i) + ".exe");
  for (const std::string& p : paths) seen.Add(p.c_str());
  seen.Add(paths[5].c_str());  // met twice: two list entries reach it
  // The order met, then backwards, then every third: each path is found,
  // in any letter case, and near-misses are not.
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(seen.Contains(paths[i].c_str())) << i;
  for (std::size_t i = paths.size(); i-- > 0;) {
    std::string upper = paths[i];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.Contains(upper.c_str())) << i;
  }
  for (std::size_t i = 0; i < paths.size(); i += 3) {
    EXPECT_TRUE(seen.Contains(paths[i].c_str())) << i;
    EXPECT_FALSE(seen.Contains((paths[i] + "X").c_str())) << i;
    EXPECT_FALSE(seen.Contains(paths[i].substr(0, paths[i].size() - 1).c_str())) << i;
  }
  EXPECT_FALSE(seen.Contains("C:\\DIR1\\FILE999999.EXE"));
  EXPECT_FALSE(seen.Contains(""));
}

// The stored order matches the order met except for files added or removed
// since: a miss in between must not lose the way for the files after it.
TEST(SeenFilesTest, FilesAddedInTheWalkOrMissingFromItLeaveTheRestFound) {
  SeenFiles seen;
  for (const char* p : {"C:\\A", "C:\\NEW1", "C:\\B", "C:\\C", "C:\\NEW2", "C:\\E"}) seen.Add(p);
  for (const char* p : {"C:\\A", "C:\\B", "C:\\C", "C:\\E"}) EXPECT_TRUE(seen.Contains(p)) << p;
  EXPECT_FALSE(seen.Contains("C:\\D"));
  EXPECT_TRUE(seen.Contains("c:\\e"));
  seen.Add("C:\\LATE");  // added after questions were asked
  EXPECT_TRUE(seen.Contains("C:\\LATE"));
  EXPECT_TRUE(seen.Contains("C:\\NEW1"));
}

}  // namespace
