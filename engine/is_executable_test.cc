/*
 * Checks which file names IsExecutable selects under a given set of extension patterns. The
 * patterns live in the global EXE_extensions, so each test fills it first through the fixture and
 * the fixture resets the settings before and after. Names then go either through a writable copy
 * or, where the rewritten extension matters, directly to the function.
 */
#include "engine/is_executable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "platform/disk.h"
#include "support/memory.h"

namespace {

class IsExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfigForTests(); }
  void TearDown() override { ResetConfigForTests(); }
  // Fills slots from 0 and leaves later ones as they were; IsExecutable reads up to the first null
  // slot.
  void Patterns(const std::vector<std::string>& patterns) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      EXE_extensions[i] = static_cast<char*>(OrvelLocalMalloc(unsigned(patterns[i].size() + 1)));
      std::strcpy(EXE_extensions[i], patterns[i].c_str());
    }
  }
  int Test(const char* name) {
    // IsExecutable writes to the name it is given, so a string literal cannot be passed directly;
    // names must fit in 259 characters.
    char buf[260];
    std::strcpy(buf, name);
    return IsExecutable(buf);
  }
};

TEST_F(IsExecutableTest, PatternTable) {
  struct Case {
    std::vector<std::string> patterns;
    const char* name;
    int expected;
  } cases[] = {
      {{"COM", "EXE"}, "prog.exe", 1},
      {{"COM", "EXE"}, "PROG.EXEC", 0},
      {{"COM", "EXE"}, "PROG.EX", 0},
      {{"OV?", "*"}, "PROG.OVL", 1},
      {{"OV?", "*"}, "DATA.OV", 1},  // through "*"
      {{"OV?", "*"}, "README", 1},   // "*" matches nothing too
      {{"OV?"}, "DATA.OV", 0},       // "?" needs a character
      {{"OV?"}, "DATA.OVLX", 0},
      {{""}, "README", 1},  // an empty pattern: no extension
      {{""}, "README.TXT", 0},
      {{"E*"}, "A.EXE", 1},
      {{"E*"}, "A.E", 1},
      {{"?X?"}, "A.EXE", 1},
      {{"COM"}, "ARCHIVE.TAR.COM", 1},  // the extension follows the last dot
      {{"TAR"}, "ARCHIVE.TAR.COM", 0},
      {{}, "PROG.EXE", 0},
  };
  for (const Case& c : cases) {
    // Without this, the "*" in slot 1 from the {"OV?", "*"} rows would still be there for {"OV?"},
    // and DATA.OV would match.
    ResetConfigForTests();
    Patterns(c.patterns);
    EXPECT_EQ(Test(c.name), c.expected) << c.name;
  }
}

TEST_F(IsExecutableTest, NamesNeverExamined) {
  // These patterns select every name below, so a 0 can come only from the check on whole names.
  Patterns({"SYS", "FON", "*"});
  for (const char* name : {"CONFIG.SYS", "config.sys", "RmTab.Sys", "rmlogd.sys", "BOOTCONF.SYS", "telix.fon",
                           "RNTAB.SYS", "rnlogd.sys"}) {
    EXPECT_EQ(Test(name), 0) << name;
  }
  EXPECT_EQ(Test("HIMEM.SYS"), 1);
  EXPECT_EQ(Test("SERIF.FON"), 1);
  // On the NT kind (and POSIX hosts, which are of it) the paging file is
  // never examined; elsewhere it is a SYS file like any other.
  EXPECT_EQ(Test("PAGEFILE.SYS"), GetWin32Type(nullptr, 0) == 1 ? 0 : 1);
}

TEST_F(IsExecutableTest, UpperCasesTheExtensionInPlace) {
  Patterns({"EXE"});
  char name[260] = "setup.exe";
  EXPECT_EQ(IsExecutable(name), 1);
  EXPECT_STREQ(name, "setup.EXE");
  // The extension is upper-cased before the patterns are tried, so a rejected name changes too;
  // "b" stays because only the part after the last dot is touched.
  char other[260] = "a.b.txt";
  EXPECT_EQ(IsExecutable(other), 0);
  EXPECT_STREQ(other, "a.b.TXT");
}

}  // namespace
