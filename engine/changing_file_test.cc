// A file written to while it is read: read again once, and passed over when
// it is written to during that reading too, never recorded or compared
// with bytes it never held all at once. (On Windows a file open for reading
// shares reading only, so no writer can change it meanwhile.)
#ifndef _WIN32
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "engine/steady_read.h"
#include "tests/support/test_programs.h"

namespace {

// The writer: appends a byte to C:\APP\GROW.COM after each of its readings
// while writes_left lasts.
std::string grow_native;
std::atomic<int> writes_left{0};

void GrowAfterReading(File& file) {
  char path[260];
  file.PathName(path);
  if (std::string(path) != "C:\\APP\\GROW.COM" || writes_left.load() <= 0) return;
  --writes_left;
  std::ofstream(grow_native, std::ios::binary | std::ios::app) << 'g';
}

class ChangingFileTest : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    Put("APP\\GROW.COM", MakeComProgram(900, 0x20, 1));
    Put("APP\\STILL.COM", MakeComProgram(900, 0x20, 2));
    grow_native = dir.Native("c/APP/GROW.COM");
  }
  // The writer set for the next walk, with a thread count of its own (1:
  // the walk reads; more: reading threads do).
  void Writes(int n, int threads) {
    reading_made_for_tests = GrowAfterReading;
    writes_left = n;
    read_threads = threads;
  }
};

// Written after the first reading only: the second reading is the file as it
// stays, and that is what the create records, so the next check is clean.
// Written after both: the create has no record of it, and says so by count.
TEST_F(ChangingFileTest, ReadAgainOnceThenPassedOverByCreate) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Writes(1, threads);
    CREATEFINGER first = CF_OK;
    EngineEvents().clear();
    ASSERT_EQ(CreateFinger(CRCName, RecordingCallback, &first, 1), 1) << first;
    EXPECT_EQ(files_changing, 0u);
    EXPECT_EQ(StatusOf("APP\\GROW.COM"), STATUS_OK);
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(StatusOf("APP\\GROW.COM"), STATUS_OK) << "recorded as it stayed";
    DestroyVerifyEngine(h);

    Writes(2, threads);
    CreateSettings();
    read_threads = threads;
    CREATEFINGER code = CF_OK;
    EngineEvents().clear();
    ASSERT_EQ(CreateFinger(CRCName, RecordingCallback, &code, 1), 1);
    EXPECT_EQ(files_changing, 1u);
    EXPECT_EQ(StatusOf("APP\\GROW.COM"), STATUS_SKIPPED);
    EXPECT_EQ(StatusOf("APP\\STILL.COM"), STATUS_OK);
    h = Verify();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(StatusOf("APP\\GROW.COM"), STATUS_NEW) << "no record was made";
    EXPECT_EQ(files_changing, 0u);
    DestroyVerifyEngine(h);
    NewProcess();
    CreateSettings();
  }
}

// A verify that meets a file written during both readings lists it as passed
// over, not as changed or unchanged; one written during the first reading
// only is compared by its second.
TEST_F(ChangingFileTest, PassedOverByVerifyNotComparedWithATornReading) {
  CreateOk();
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Put("APP\\GROW.COM", MakeComProgram(900, 0x20, 1));
    const struct {
      int writes;
      int status;
      std::vector<std::string> passed_over;
      unsigned long changing;
    } cases[] = {
        {2, STATUS_SKIPPED, {"C:\\APP\\GROW.COM"}, 1},
        {1, STATUS_REPAIRABLE, {}, 0},  // grown once: changed, judged by what it is now
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.writes);
      HFINGERFILE* h = OpenVerified();
      ASSERT_NE(h, nullptr);
      Writes(c.writes, threads);
      ApplyNonMaskable();
      DoScan(h, RecordingCallback);
      EXPECT_EQ(StatusOf("APP\\GROW.COM"), c.status);
      EXPECT_EQ(StatusOf("APP\\STILL.COM"), STATUS_OK);
      EXPECT_EQ(List(h, SUM_PASSED_OVER), c.passed_over);
      EXPECT_EQ(files_changing, c.changing);
      EXPECT_TRUE(List(h, SUM_DELETED).empty());
      DestroyVerifyEngine(h);
    }
  }
}

}  // namespace
#endif
