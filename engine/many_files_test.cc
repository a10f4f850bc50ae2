// A tree of more than 65535 programs of one kind: the create run makes both
// databases with every record (their counts held at 65535), and a verify
// run finds every file unchanged and none deleted.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "support/byte_reader.h"
#include "tests/support/test_env.h"

namespace {

// Drive C: in memory where the machine has a memory file system: the test
// makes and removes some 65,000 files.
class ManyFilesTest : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    std::filesystem::create_directories(tree.Native("c"));
    SetDrives(("C=" + tree.Native("c") + ";D=" + dir.Native("d")).c_str());
  }
  ScratchDir tree{"/dev/shm"};
};

TEST_F(ManyFilesTest, MoreThan65535ProgramsOfAKindAreAllRecordedAndVerified) {
#ifdef _WIN32
  // 65,536 files made and walked twice through Wine's server take longer
  // than the whole Windows test run may; the native builds run it.
  GTEST_SKIP() << "too slow under Wine";
#endif
  const unsigned kFiles = 65537;
  const unsigned kDirs = 64;
  for (unsigned d = 0; d < kDirs; ++d)
    std::filesystem::create_directories(tree.Native("c/D" + std::to_string(d)));
  for (unsigned i = 0; i < kFiles; ++i) {
    char bytes[40];
    for (unsigned j = 0; j < sizeof bytes; ++j) bytes[j] = char(i * 7 + j);
    std::ofstream(tree.Native("c/D" + std::to_string(i % kDirs) + "/P" + std::to_string(i) + ".COM"),
                  std::ios::binary)
        .write(bytes, sizeof bytes);
  }
  flags.companion_check = 0;
  CreateOk();
  ASSERT_EQ(EngineEvents().size(), kFiles);

  // The files section's count, right behind FP_FILES at the files offset.
  std::ifstream in(dir.Native("d/FINGERP.SNF"), std::ios::binary);
  const std::string db((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(db.size(), 64u);
  const uint32_t files_at = DecodeU32(reinterpret_cast<const unsigned char*>(db.data()) + 52);
  ASSERT_LT(files_at + 6, db.size());
  EXPECT_EQ(DecodeU16(reinterpret_cast<const unsigned char*>(db.data()) + files_at + 4), 65535u);

  HFINGERFILE* h = Verify();
  ASSERT_TRUE(h);
  unsigned ok = 0;
  for (const EngineEvent& e : EngineEvents()) ok += e.status == STATUS_OK;
  EXPECT_EQ(ok, kFiles);
  EXPECT_TRUE(List(h, SUM_NEW).empty());
  EXPECT_TRUE(List(h, SUM_DELETED).empty());
  EXPECT_TRUE(List(h, SUM_NON_REPAIR).empty());
  DestroyVerifyEngine(h);

  // One file gone: the deleted-file check walks every record, also those
  // past the count.
  std::filesystem::remove(tree.Native("c/D0/P65536.COM"));
  h = Verify();
  ASSERT_TRUE(h);
  EXPECT_EQ(List(h, SUM_DELETED), std::vector<std::string>{"C:\\D0\\P65536.COM"});
  DestroyVerifyEngine(h);
}

}  // namespace
