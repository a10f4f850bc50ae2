#include "fingerprint/summary_data.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk.h"
#include "platform/fault_injection.h"
#ifndef _WIN32
#include "platform/posix/scoped_env.h"
#endif
#include "tests/support/recording_ui.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"
#ifndef _WIN32
#include "tests/support/killed_child.h"
#endif

namespace {

// The list's file as it stands, read through its own stream (it has no name).
std::string FileBytes(SummaryData& list) {
  std::string bytes;
  std::fflush(list.work);
  std::fseek(list.work, 0, SEEK_SET);
  char piece[4096];
  for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, list.work)) > 0;) bytes.append(piece, n);
  return bytes;
}

// Writes bytes over the start of the list's file, behind the list's back.
void Overwrite(SummaryData& list, const std::string& bytes) {
  std::fseek(list.work, 0, SEEK_SET);
  std::fwrite(bytes.data(), 1, bytes.size(), list.work);
  std::fflush(list.work);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

std::vector<std::string> ReadAll(SummaryData& list) {
  std::vector<std::string> texts;
  char out[SUMMARY_TEXT_MAX + 1];
  while (list.ReadString(out)) texts.push_back(out);
  return texts;
}

class SummaryDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FaultReset();
    list = new (MEMORY_FAR) SummaryData();
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(list->valid);
  }
  void TearDown() override {
    delete list;
    FaultReset();
  }
  SummaryData* list = nullptr;
};

#ifdef _WIN32
// On Windows the file keeps a name in the temporary directory while the
// list lives, but no other open of it succeeds, and it goes with the list.
TEST_F(SummaryDataTest, StartsAsAnEmptyFileNoOtherOpenReachesAndGoesWithTheList) {
  ScratchDir tmp;
  SetEnv("TMP", tmp.path());
  {
    SummaryData own;
    ASSERT_TRUE(own.valid);
    ASSERT_NE(nullptr, own.work);
    const std::vector<std::string> names = Entries(tmp.path());
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(0u, names[0].rfind("SUM", 0)) << names[0];
    std::FILE* other = std::fopen((tmp.path() + "/" + names[0]).c_str(), "rb");
    EXPECT_EQ(nullptr, other);
    if (other) std::fclose(other);
    EXPECT_EQ("", FileBytes(own));
    EXPECT_EQ(0, own.failed);
  }
  EXPECT_TRUE(Entries(tmp.path()).empty());
  UnsetEnv("TMP");
}
#else
// The file lives by its descriptor alone: nothing in the temporary
// directory names it, so no other process can reach it, and it is private.
TEST_F(SummaryDataTest, StartsAsAnEmptyPrivateFileWithoutAName) {
  ScratchDir tmp;
  ScopedEnv env("TMP", tmp.path().c_str());
  SummaryData own;
  ASSERT_TRUE(own.valid);
  EXPECT_EQ(nullptr, own.name);
  ASSERT_NE(nullptr, own.work);
  EXPECT_TRUE(Entries(tmp.path()).empty());
  struct stat st;
  ASSERT_EQ(0, fstat(fileno(own.work), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0u, st.st_nlink);
  EXPECT_EQ(0u, st.st_mode & 077);
  EXPECT_EQ("", FileBytes(own));
  EXPECT_EQ(0u, own.position);
  EXPECT_EQ(0u, own.written);
  EXPECT_EQ(0, own.failed);
}

// Another user's process replacing whatever appears in a shared temporary
// directory by links to /dev/null or to a file of its choice finds nothing
// to replace: every finding comes back and the victim file is untouched.
TEST_F(SummaryDataTest, ASecondProcessSwappingFilesInTheTemporaryDirectoryWinsNothing) {
  ScratchDir tmp;
  ScratchDir other;
  other.Write("secret", "first line of a private file\n");
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 01777));
  ScopedEnv env("TMP", tmp.path().c_str());
  const pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  // The attacker ends with the test, whichever way the test ends.
  EndedWithScope ended{attacker};
  if (attacker == 0) {
    const std::string victim = other.Native("secret");
    for (unsigned round = 0;; ++round) {
      for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
        const std::string at = e.path().string();
        if (e.path().filename().string().rfind("LNK", 0) == 0) continue;
        const std::string planted = tmp.path() + "/LNK" + std::to_string(round);
        if (symlink(round % 2 ? "/dev/null" : victim.c_str(), planted.c_str()) == 0)
          rename(planted.c_str(), at.c_str());
      }
      usleep(100);
    }
  }
  std::vector<SummaryData*> lists;
  for (int i = 0; i < 6; ++i) lists.push_back(new (MEMORY_FAR) SummaryData());
  for (int round = 0; round < 200; ++round)
    for (SummaryData* l : lists) ASSERT_EQ(1, l->AddString(("C:\\F" + std::to_string(round)).c_str()));
  for (SummaryData* l : lists) {
    l->GotoFirst();
    const std::vector<std::string> texts = ReadAll(*l);
    ASSERT_EQ(200u, texts.size());
    EXPECT_EQ("C:\\F199", texts.back());
    EXPECT_EQ(0, l->failed);
    delete l;
  }
  EXPECT_EQ("first line of a private file\n", other.Read("secret"));
}
#endif

TEST_F(SummaryDataTest, EmptyListReadsNothing) {
  char out[SUMMARY_TEXT_MAX + 1] = "x";
  EXPECT_EQ(1, list->GotoFirst());
  EXPECT_EQ(0, list->ReadString(out));
  SummarySectorStruct s;
  EXPECT_EQ(0, list->ReadSectorStruct(&s));
  EXPECT_EQ(1, list->End());
}

TEST_F(SummaryDataTest, TextsComeBackInOrderWithTheirZeros) {
  const std::string texts[] = {std::string(10, 'a'), std::string(20, 'b'), std::string(30, 'c')};
  for (const std::string& t : texts) EXPECT_EQ(1, list->AddString(t.c_str()));
  EXPECT_EQ(63u, list->written);
  EXPECT_EQ(63u, list->position);  // appending advances the read position
  EXPECT_EQ(texts[0] + '\0' + texts[1] + '\0' + texts[2] + '\0', FileBytes(*list));
  char out[SUMMARY_TEXT_MAX + 1];
  EXPECT_EQ(0, list->ReadString(out)) << "reading needs GotoFirst first";
  list->GotoFirst();
  EXPECT_EQ(0, list->End());
  EXPECT_EQ(std::vector<std::string>(std::begin(texts), std::end(texts)), ReadAll(*list));
  EXPECT_EQ(1, list->End());
}

TEST_F(SummaryDataTest, EmptyAndLongestTextsReadBackWhole) {
  const std::string longest(SUMMARY_TEXT_MAX, 'L');
  const std::string paths[] = {"", longest, "C:\\DOS\\X.COM"};
  for (const std::string& t : paths) EXPECT_EQ(1, list->AddString(t.c_str()));
  list->GotoFirst();
  EXPECT_EQ(std::vector<std::string>(std::begin(paths), std::end(paths)), ReadAll(*list));
}

TEST_F(SummaryDataTest, TooLongTextIsStoredCutAndReportedAsNotWritten) {
  const std::string too_long(SUMMARY_TEXT_MAX + 200, 'T');
  EXPECT_EQ(0, list->AddString(too_long.c_str()));
  EXPECT_EQ(SUMMARY_TEXT_MAX + 1, list->written);
  EXPECT_EQ(1, list->AddString("after"));
  list->GotoFirst();
  const std::vector<std::string> expected = {too_long.substr(0, SUMMARY_TEXT_MAX), "after"};
  EXPECT_EQ(expected, ReadAll(*list));
}

TEST_F(SummaryDataTest, SectorRecordsAreEightLittleEndianBytes) {
  const SummarySectorStruct a = {0x80, 0x0102, 3, 1};
  const SummarySectorStruct b = {0, 79, 1, 18};
  EXPECT_EQ(1, list->AddSectorStruct(&a));
  EXPECT_EQ(1, list->AddSectorStruct(&b));
  EXPECT_EQ(16u, list->written);
  const unsigned char expected[] = {0x80, 0, 0x02, 0x01, 3, 0, 1, 0, 0, 0, 79, 0, 1, 0, 18, 0};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), sizeof expected), FileBytes(*list));
  list->GotoFirst();
  SummarySectorStruct got;
  ASSERT_EQ(1, list->ReadSectorStruct(&got));
  EXPECT_EQ(0x80, got.drive);
  EXPECT_EQ(0x0102, got.cylinder);
  EXPECT_EQ(3, got.head);
  EXPECT_EQ(1, got.sector);
  ASSERT_EQ(1, list->ReadSectorStruct(&got));
  EXPECT_EQ(0, got.drive);
  EXPECT_EQ(79, got.cylinder);
  EXPECT_EQ(1, got.head);
  EXPECT_EQ(18, got.sector);
  EXPECT_EQ(0, list->ReadSectorStruct(&got));
}

TEST_F(SummaryDataTest, EndOfListIsTheFileSize) {
  list->AddString("one");
  Overwrite(*list, std::string("one\0two", 8));  // grown behind the list's back
  list->GotoFirst();
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), ReadAll(*list));
}

TEST_F(SummaryDataTest, DamagedBytesStayWithinTheOutputBuffer) {
  // No zero at all: pieces of at most SUMMARY_TEXT_MAX characters.
  Overwrite(*list, std::string(2500, 'a'));
  list->GotoFirst();
  const std::vector<std::string> pieces = {std::string(1023, 'a'), std::string(1023, 'a'),
                                           std::string(454, 'a')};
  EXPECT_EQ(pieces, ReadAll(*list));
  EXPECT_EQ(0, list->failed);
  // A partial sector record at the end is not a record: the trace of a
  // failed append, which fails the list.
  SummaryData sectors;
  Overwrite(sectors, std::string(13, '\x01'));
  sectors.GotoFirst();
  SummarySectorStruct s;
  EXPECT_EQ(1, sectors.ReadSectorStruct(&s));
  EXPECT_EQ(0x0101, s.sector);
  EXPECT_EQ(0, sectors.ReadSectorStruct(&s));
  EXPECT_EQ(8u, sectors.position);
  EXPECT_EQ(1, sectors.failed);
}

// A full disk shows as a failed write or flush: the append answers 0 and the
// list is marked failed for good, whatever is appended after it.
TEST_F(SummaryDataTest, FailedWriteOrFlushFailsTheList) {
  const SummarySectorStruct a = {1, 2, 3, 4};
  for (FaultOp op : {FAULT_WRITE, FAULT_FLUSH}) {
    for (bool sector : {false, true}) {
      SCOPED_TRACE(testing::Message() << "op " << op << (sector ? " sector" : " text"));
      SummaryData own;
      ASSERT_TRUE(own.valid);
      FaultFailNth(op, 1);
      EXPECT_EQ(0, sector ? own.AddSectorStruct(&a) : own.AddString("lost"));
      EXPECT_EQ(1, own.failed);
      EXPECT_EQ(1, own.AddString("kept"));
      EXPECT_EQ(1, own.failed);
      FaultReset();
    }
  }
  // A text cut to the longest readable length is not a failed write.
  const std::string too_long(SUMMARY_TEXT_MAX + 1, 'x');
  EXPECT_EQ(0, list->AddString(too_long.c_str()));
  EXPECT_EQ(0, list->failed);
}

// No file can be had in the temporary directory: the list is not valid.
TEST_F(SummaryDataTest, NoTemporaryFileMakesTheListInvalid) {
  FaultFailNth(FAULT_OPEN, 1);
  SummaryData none;
  EXPECT_EQ(0, none.valid);
  EXPECT_EQ(nullptr, none.work);
  char out[SUMMARY_TEXT_MAX + 1];
  EXPECT_EQ(0, none.AddString("lost"));
  EXPECT_EQ(0, none.ReadString(out));
  EXPECT_EQ(1, none.failed);
}

TEST_F(SummaryDataTest, ReadingTextsLetsTheWindowRun) {
  RecordingUi ui;
  list->AddString("one");
  list->GotoFirst();
  ReadAll(*list);
  EXPECT_EQ(2, ui.pumps);  // one text and the end
  SummarySectorStruct s;
  list->ReadSectorStruct(&s);
  EXPECT_EQ(2, ui.pumps);  // sector records are read without a yield
}

}  // namespace
