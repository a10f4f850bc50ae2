// Windows: the read-only, hidden and system attributes are a file's
// recorded attributes; the archive bit, which every backup changes, is not.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_testing.h"

namespace {

using Strings = std::vector<std::string>;

// One create run and two verifies follow two files: one gains the hidden attribute, the other
// loses only its archive bit. The finding's own line is what the restore takes.
class StrongWin32Test : public EngineScene {};

TEST_F(StrongWin32Test, AHiddenAttributeIsFoundAndRestoredAndTheArchiveBitIsNot) {
  Put("PROG.EXE", std::string(9000, 'p'));
  Put("BACKED.EXE", std::string(9000, 'b'));
  const std::string prog = dir.Native("c/PROG.EXE"), backed = dir.Native("c/BACKED.EXE");
  // Sets the archive bit before the create run, so that clearing it later is sure to be a change.
  ASSERT_TRUE(SetFileAttributesA(backed.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  CreateOk();
  ASSERT_TRUE(SetFileAttributesA(prog.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(SetFileAttributesA(backed.c_str(), FILE_ATTRIBUTE_NORMAL));
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  const Strings lines = List(h, SUM_ATTRIBUTES);
  // Comparing the whole list also proves that BACKED.EXE is not in it.
  ASSERT_EQ(lines, Strings{"C:\\PROG.EXE  (attributes: normal, now hidden)"});
  EXPECT_EQ(RestoreFileAttributes(h, lines[0].c_str()), 1);
  EXPECT_EQ(GetFileAttributesA(prog.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  DestroyVerifyEngine(h);
  // A new verify reads the disk again, so the empty list shows the restore held.
  h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(List(h, SUM_ATTRIBUTES).empty());
  DestroyVerifyEngine(h);
}

}  // namespace
#endif  // _WIN32
