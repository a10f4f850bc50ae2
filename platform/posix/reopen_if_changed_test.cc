#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/posix/scoped_env.h"
#include "platform/thread_file.h"
#include "tests/support/scratch_dir.h"

namespace {

void Overwrite(const std::string& path, const std::string& bytes, bool append) {
  std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::in | std::ios::out)) << bytes;
}

// File times come from a clock that moves in ticks: a write in the tick of
// the file's last change leaves its change time as it was. Waits for the
// next tick, so that a write now is seen.
void NextClockTick(const std::string& path) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  timespec now{};
  do {
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < st.st_ctim.tv_sec ||
           (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));
}

// Both kinds of file the walk reads: after a reading, a file written
// meanwhile (grown, or rewritten in place at the same size) says so once,
// is closed even while held, and opens again as it is now; one left alone
// says nothing and stays open.
TEST(ReopenIfChanged, AWrittenFileIsClosedAndOpensAnew) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("C=" + dir.path()).c_str());
  const std::string native = dir.Native("X.COM");
  const struct {
    const char* kind;
    std::function<std::unique_ptr<File>()> make;
  } kinds[] = {
      {"W32FileReadOnly",
       [] {
         return std::unique_ptr<File>(new (MEMORY_FAR)
                                          W32FileReadOnly("C:\\X.COM", W32FileReadOnly::kSizeOnDemand));
       }},
      {"ThreadFile", [] { return std::unique_ptr<File>(new (MEMORY_FAR) ThreadFile("C:\\X.COM")); }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    std::ofstream(native, std::ios::binary | std::ios::trunc) << "abcd";
    std::unique_ptr<File> f = k.make();
    FileHold hold(*f);
    EXPECT_EQ(f->ReopenIfChanged(), 0) << "not open";
    ASSERT_EQ(f->OpenRead(), 1);
    unsigned char buf[16];
    EXPECT_EQ(f->Read(buf, sizeof buf), 4u);
    EXPECT_EQ(f->ReopenIfChanged(), 0) << "left alone";
    EXPECT_EQ(f->Tell(), 4u) << "still open";

    Overwrite(native, "ef", true);
    EXPECT_EQ(f->ReopenIfChanged(), 1) << "grown";
    EXPECT_EQ(f->ReopenIfChanged(), 0) << "closed now";
    ASSERT_EQ(f->OpenRead(), 1);
    EXPECT_EQ(f->Size(), 6u);
    EXPECT_EQ(f->Read(buf, sizeof buf), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "abcdef");

    NextClockTick(native);
    Overwrite(native, "XY", false);
    EXPECT_EQ(f->ReopenIfChanged(), 1) << "rewritten at the same size";
    ASSERT_EQ(f->OpenRead(), 1);
    EXPECT_EQ(f->Read(buf, sizeof buf), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "XYcdef");
    EXPECT_EQ(f->ReopenIfChanged(), 0);
  }
}

}  // namespace
