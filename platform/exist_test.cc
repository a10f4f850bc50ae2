#include <gtest/gtest.h>

#include "platform/disk.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace {

// Drive C: leads to a scratch tree for one test.
class ExistTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDrives("C=" + dir.Native("c")); }
  void TearDown() override { SetDrives(""); }
  ScratchDir dir;
};

// The host's names differ in case from the DOS names asked for.
TEST_F(ExistTest, WildcardsInTheLastComponentAndNoListingLeftOpen) {
  dir.Write("c/Dos/Format.Com", "x");
  dir.Write("c/Dos/README", "x");
  struct Case {
    const char* name;
    int exists;
  } cases[] = {
      {"C:\\DOS\\FORMAT.COM", 1},
      {"C:\\dos\\format.com", 1},
      {"C:\\DOS\\*.COM", 1},
      {"C:\\DOS\\F?RMAT.*", 1},
      {"C:\\DOS\\*.EXE", 0},
      {"C:\\DOS\\*.", 1},  // names without an extension
      {"C:\\DOS\\NOPE.COM", 0},
      {"C:\\DOS\\", 0},
      {"C:\\NODIR\\*.*", 0},
      {"Q:\\DOS\\*.*", 0},  // no such drive
      {"", 0},
      {"C:\\DOS", 1},
  };
  for (int round = 0; round < 200; ++round)  // many calls leave no listing open
    for (const Case& c : cases) ASSERT_EQ(Exist(c.name), c.exists) << c.name;
}

}  // namespace
