// A walk that cannot be redirected: a directory swapped for a link to a
// directory outside the mapped root, or for another directory, between the
// reading of its parent and its own opening is passed over and reported,
// never entered; names the walk cannot represent are reported as passed
// over instead of being skipped without a word. The swap happens at the
// platform's stop point before a subdirectory is opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "platform/directory.h"
#include "tests/support/test_programs.h"

namespace {

std::function<void(const char*)>& Swap() {
  static std::function<void(const char*)> swap;
  return swap;
}
void SwapSeam(const char* dos_dir) {
  if (Swap()) Swap()(dos_dir);
}

class HostileWalkTest : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    directory_open_seam = SwapSeam;
  }
  void TearDown() override {
    directory_open_seam = nullptr;
    Swap() = nullptr;
    EngineScene::TearDown();
  }
  bool Reported(const std::string& what) {
    for (const EngineEvent& e : EngineEvents())
      if (e.path.find(what) != std::string::npos) return true;
    return false;
  }
};

TEST_F(HostileWalkTest, ADirectorySwappedDuringTheWalkIsPassedOverNotEntered) {
  Put("APP\\OWN.COM", MakeComProgram(300, 0x10, 1));
  Put("KEEP.COM", MakeComProgram(300, 0x10, 2));
  CreateOk();
  // Outside the mapped root: a program the tree must never take for its own.
  dir.Write("outside/EVIL.COM", MakeComProgram(300, 0x10, 3));
  dir.Write("elsewhere/OTHER.COM", MakeComProgram(300, 0x10, 4));
  struct Case {
    const char* what;
    std::function<bool()> swap;  // false: the system refused the swap
  } cases[] = {
#ifndef _WIN32
      // (Wine makes no directory links.)
      {"a link to a directory outside the root",
       [this] {
         std::filesystem::rename(dir.Native("c/APP"), dir.Native("c/APP.OLD"));
         std::filesystem::create_directory_symlink(dir.Native("outside"), dir.Native("c/APP"));
         return true;
       }},
#endif
      {"another directory put in its place",
       [this] {
         std::error_code refused;
         std::filesystem::rename(dir.Native("c/APP"), dir.Native("c/APP.OLD"), refused);
         if (refused) return false;
         std::filesystem::rename(dir.Native("elsewhere"), dir.Native("c/APP"));
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int swaps = 0;
    bool swapped = true;
    Swap() = [&](const char* dos_dir) {
      if (std::string(dos_dir) == "C:\\APP" && swaps++ == 0) swapped = c.swap();
    };
    HFINGERFILE* h = Verify();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1, swaps);
#ifdef _WIN32
    if (!swapped) {
      // Windows refuses to rename a directory that a reading thread of the
      // walk holds open already: the walk reads the one it listed.
      EXPECT_FALSE(Reported("OTHER.COM"));
      EXPECT_EQ(STATUS_OK, StatusOf("APP\\OWN.COM"));
      EXPECT_TRUE(List(h, SUM_PASSED_OVER).empty());
      DestroyVerifyEngine(h);
      Swap() = nullptr;
      continue;
    }
#else
    ASSERT_TRUE(swapped);
#endif
    EXPECT_FALSE(Reported("EVIL.COM"));
    EXPECT_FALSE(Reported("OTHER.COM"));
    EXPECT_EQ(STATUS_SKIPPED, StatusOf("APP"));
    EXPECT_EQ((std::vector<std::string>{"C:\\APP"}), List(h, SUM_PASSED_OVER));
    EXPECT_TRUE(List(h, SUM_NEW).empty());
    EXPECT_EQ(STATUS_OK, StatusOf("KEEP.COM"));
    EXPECT_EQ(1, FindingListsSound(h));
    DestroyVerifyEngine(h);
    // Put the tree back for the next case.
    Swap() = nullptr;
    if (std::filesystem::is_symlink(dir.Native("c/APP")))
      std::filesystem::remove(dir.Native("c/APP"));
    else
      std::filesystem::rename(dir.Native("c/APP"), dir.Native("elsewhere"));
    std::filesystem::rename(dir.Native("c/APP.OLD"), dir.Native("c/APP"));
  }
  // Untouched, the directory is entered as before.
  HFINGERFILE* h = Verify();
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(STATUS_OK, StatusOf("APP\\OWN.COM"));
  EXPECT_TRUE(List(h, SUM_PASSED_OVER).empty());
  DestroyVerifyEngine(h);
}

// A program under a name holding '\' or past the path buffers' 259
// characters cannot be checked: it is counted (STATUS_SKIPPED) and listed
// as passed over with its host path, in the create run and the verify run.
TEST_F(HostileWalkTest, NamesTheWalkCannotRepresentAreReportedAsPassedOver) {
  Put("KEEP.COM", MakeComProgram(300, 0x10, 2));
  const std::string deep = "c/" + std::string(200, 'D') + "/" + std::string(80, 'E') + ".COM";
  dir.Write(deep, MakeComProgram(300, 0x10, 6));
#ifdef _WIN32
  // Windows names never hold '\'; host paths there use it as separator.
  std::vector<std::string> expected = {dir.Native(deep)};
  auto host = [](std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  };
  CreateOk();
#else
  auto host = [](std::string p) { return p; };
  dir.Write("c/BACK\\SLASH.COM", MakeComProgram(300, 0x10, 5));
  std::vector<std::string> expected = {dir.Native("c/BACK\\SLASH.COM"), dir.Native(deep)};
  CreateOk();
  EXPECT_TRUE(Reported(dir.Native("c/BACK\\SLASH.COM")));
  for (const EngineEvent& e : EngineEvents()) {
    if (e.path.find("SLASH") != std::string::npos) {
      EXPECT_EQ(STATUS_SKIPPED, e.status);
    }
  }
#endif
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  std::vector<std::string> passed = List(h, SUM_PASSED_OVER);
  for (std::string& p : passed) p = host(p);
  for (std::string& p : expected) p = host(p);
  std::sort(passed.begin(), passed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, passed);
  EXPECT_EQ(STATUS_OK, StatusOf("KEEP.COM"));
  DestroyVerifyEngine(h);
}

}  // namespace
