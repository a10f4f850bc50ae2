#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/fault_injection.h"
#include "platform/stdio_file.h"
#include "tests/support/scratch_dir.h"

namespace {

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Writes text as an output to target; the answer of Commit, -1 when no
// stream was had.
int Put(const std::string& target, const std::string& text) {
  OutputFile out(target.c_str());
  if (!out.stream()) return -1;
  if (PlatformFwrite(text.data(), 1, text.size(), out.stream()) != text.size()) return 0;
  return out.Commit();
}

class OutputFileTest : public ::testing::Test {
 protected:
  void TearDown() override { FaultReset(); }
  ScratchDir dir;
};

// A new name or an old file: the whole new text stands there afterwards and
// nothing else is left beside it.
TEST_F(OutputFileTest, MadeBesideAndPutInPlaceWhole) {
  EXPECT_EQ(OutputTargetOf(dir.Native("new.txt").c_str()), OUTPUT_TARGET_USABLE);
  EXPECT_EQ(Put(dir.Native("new.txt"), "first"), 1);
  EXPECT_EQ(dir.Read("new.txt"), "first");
  dir.Write("old.txt", std::string(300, 'x'));
  EXPECT_EQ(OutputTargetOf(dir.Native("old.txt").c_str()), OUTPUT_TARGET_USABLE);
  EXPECT_EQ(Put(dir.Native("old.txt"), "second"), 1);
  EXPECT_EQ(dir.Read("old.txt"), "second");
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"new.txt", "old.txt"}));
}

// While it is written the output lives under a name of its own: the old
// file is whole until the rename, and an output given up takes its name
// away with it.
TEST_F(OutputFileTest, TheTargetStaysUntilTheCommitAndAnAbandonedOutputGoes) {
  dir.Write("out.txt", "old");
  {
    OutputFile out(dir.Native("out.txt").c_str());
    ASSERT_NE(out.stream(), nullptr);
    ASSERT_EQ(PlatformFwrite("new", 1, 3, out.stream()), 3u);
    PlatformFflush(out.stream());
    EXPECT_EQ(dir.Read("out.txt"), "old");
    EXPECT_EQ(NamesIn(dir.path()).size(), 2u);
  }
  EXPECT_EQ(dir.Read("out.txt"), "old");
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"out.txt"}));
}

// Every step that can fail leaves the old file as it was and nothing beside.
TEST_F(OutputFileTest, AFailingStepLeavesTheOldFile) {
  const struct {
    FaultOp op;
    int expected;
  } cases[] = {{FAULT_OPEN, -1}, {FAULT_WRITE, 0}, {FAULT_FLUSH, 0}, {FAULT_CLOSE, 0}, {FAULT_RENAME, 0}};
  dir.Write("out.txt", "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    FaultReset();
    FaultFailNth(c.op, 1);
    EXPECT_EQ(Put(dir.Native("out.txt"), "new"), c.expected);
    EXPECT_EQ(dir.Read("out.txt"), "old");
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"out.txt"}));
  }
  FaultReset();
  EXPECT_EQ(Put(dir.Native("missing/out.txt"), "new"), -1) << "no directory to make it in";
}

// A directory under the name is refused: nothing is made beside it and it
// stays a directory.
TEST_F(OutputFileTest, ADirectoryIsRefused) {
  std::filesystem::create_directories(dir.Native("out.txt/inside"));
  EXPECT_EQ(OutputTargetOf(dir.Native("out.txt").c_str()), OUTPUT_TARGET_REFUSED);
  OutputFile out(dir.Native("out.txt").c_str());
  EXPECT_EQ(out.stream(), nullptr);
  EXPECT_TRUE(out.refused());
  EXPECT_EQ(out.Commit(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Native("out.txt/inside")));
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"out.txt"}));
}

}  // namespace
