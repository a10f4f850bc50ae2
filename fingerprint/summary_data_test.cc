#include "fingerprint/summary_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "tests/support/recording_ui.h"

namespace {

std::string FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Overwrite(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool Exists(const char* path) { return std::ifstream(path).good(); }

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

TEST_F(SummaryDataTest, StartsAsAnEmptySumFileAndRemovesItWhenDestroyed) {
  const std::string name = list->name;
  const std::string base = name.substr(name.find_last_of("/\\") + 1);
  EXPECT_EQ("SUM", base.substr(0, 3));
  EXPECT_TRUE(Exists(name.c_str()));
  EXPECT_EQ("", FileBytes(name.c_str()));
  EXPECT_EQ(0u, list->position);
  EXPECT_EQ(0u, list->written);
  EXPECT_EQ(nullptr, list->work);
  SummaryData* second = new (MEMORY_FAR) SummaryData();
  EXPECT_STRNE(list->name, second->name);
  delete list;
  list = second;
  EXPECT_FALSE(Exists(name.c_str()));
}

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
  EXPECT_EQ(texts[0] + '\0' + texts[1] + '\0' + texts[2] + '\0', FileBytes(list->name));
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
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), sizeof expected), FileBytes(list->name));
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
  Overwrite(list->name, std::string("one\0two", 8));  // grown behind the list's back
  list->GotoFirst();
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), ReadAll(*list));
}

TEST_F(SummaryDataTest, DamagedBytesStayWithinTheOutputBuffer) {
  // No zero at all: pieces of at most SUMMARY_TEXT_MAX characters.
  Overwrite(list->name, std::string(2500, 'a'));
  list->GotoFirst();
  const std::vector<std::string> pieces = {std::string(1023, 'a'), std::string(1023, 'a'),
                                           std::string(454, 'a')};
  EXPECT_EQ(pieces, ReadAll(*list));
  // A partial sector record at the end is not a record.
  Overwrite(list->name, std::string(13, '\x01'));
  list->GotoFirst();
  SummarySectorStruct s;
  EXPECT_EQ(1, list->ReadSectorStruct(&s));
  EXPECT_EQ(0x0101, s.sector);
  EXPECT_EQ(0, list->ReadSectorStruct(&s));
  EXPECT_EQ(8u, list->position);
}

TEST_F(SummaryDataTest, MissingFileReadsAsTheEnd) {
  list->AddString("gone");
  std::remove(list->name);
  list->GotoFirst();
  char out[SUMMARY_TEXT_MAX + 1];
  EXPECT_EQ(0, list->ReadString(out));
  SummarySectorStruct s;
  EXPECT_EQ(0, list->ReadSectorStruct(&s));
}

TEST_F(SummaryDataTest, FailedAppendAnswersZero) {
  const SummarySectorStruct a = {1, 2, 3, 4};
  FaultFailNth(FAULT_OPEN, 1);
  EXPECT_EQ(0, list->AddString("no file"));
  FaultFailNth(FAULT_WRITE, 1);
  EXPECT_EQ(0, list->AddSectorStruct(&a));
  FaultFailNth(FAULT_CLOSE, 1);
  EXPECT_EQ(0, list->AddString("lost on close"));
  FaultReset();
  EXPECT_EQ(1, list->AddString("kept"));
  list->GotoFirst();
  const std::vector<std::string> texts = ReadAll(*list);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("kept", texts.back());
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
