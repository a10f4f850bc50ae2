// NearestSynch and the window search over a file.
#include "repair/file_repair.h"

#include <gtest/gtest.h>

#include <string>

#include "repair/file_repair_testing.h"
#include "tests/support/test_programs.h"

namespace {

class RepairSearchTest : public FileRepairScene {
 protected:
  void SetUp() override {
    FileRepairScene::SetUp();
    // The search needs no database; a reader that is not valid will do.
    reader = new (MEMORY_FAR) RepairRead(Dos("NONE.DAT").c_str());
    ASSERT_NE(reader, nullptr);
  }
  unsigned long Synch(const std::string& window, unsigned long from, const std::string& pattern) {
    std::string w = window, p = pattern;
    return reader->NearestSynch(reinterpret_cast<unsigned char*>(&w[0]), from, w.size(),
                                reinterpret_cast<unsigned char*>(&p[0]), p.size());
  }
  // -1 when the search finds nothing.
  long Find(const std::string& file_bytes, const std::string& pattern, long claimed_size = -1) {
    Put("F.BIN", file_bytes);
    W32FileReadOnly file(Dos("F.BIN").c_str(), claimed_size);
    std::string p = pattern;
    unsigned long at = 0;
    if (!FindRepairPattern(*reader, file, reinterpret_cast<unsigned char*>(&p[0]), p.size(), &at)) return -1;
    return long(at);
  }
};

TEST_F(RepairSearchTest, NearestSynchReportsOffsetsFromItsStart) {
  struct Case {
    const char* what;
    std::string window;
    unsigned long from;
    std::string pattern;
    unsigned long expected;
  } cases[] = {
      {"match inside", "xxxxxABCxx", 0, "ABC", 5},
      {"relative to from", "xxxxxABCxx", 2, "ABC", 3},
      {"first of two matches", "xABCxABCxx", 0, "ABC", 1},
      {"no match", "xxxxxxxxxx", 0, "ABC", 0},
      {"a match at from looks like none", "ABCxxxxxxx", 0, "ABC", 0},
      {"a match at a later from, too", "xxABCxxxxx", 2, "ABC", 0},
      {"the window ends in the pattern's first bytes", "xxxxxxxxAB", 0, "ABC", 8},
      {"its last byte alone", "xxxxxxxxxA", 0, "ABC", 9},
      {"a differing last byte is no match", "xxxxxxxxAC", 0, "ABC", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Synch(c.window, c.from, c.pattern), c.expected) << c.what;
}

TEST_F(RepairSearchTest, FindsThePatternAcrossWindows) {
  const std::string pattern = FillerBytes(16, 99);
  const std::string filler = std::string(8000, 'x');
  auto at = [&](std::size_t offset) { return filler.substr(0, offset) + pattern + filler.substr(offset); };
  struct Case {
    const char* what;
    std::string bytes;
    long expected;
  } cases[] = {
      {"in the first window", at(300), 300},
      {"straddling the first two windows", at(1016), 1016},
      {"whole in the second window", at(1500), 1500},
      {"straddling the second and third windows", at(2028), 2028},
      {"several windows in", at(7000), 7000},
      {"only at offset 0", at(0), -1},
      {"at offset 0 and further on", pattern + at(4000), 4016},
      {"ending the file", filler + pattern, 8000},
      {"nowhere", filler, -1},
      // Only its first bytes end a window that is not the last: the next
      // window shows they are no match, and the search goes on.
      {"first bytes end the first window", filler.substr(0, 1020) + pattern.substr(0, 4) + at(2000), 3024},
      {"first byte ends the fourth window", filler.substr(0, 4047) + pattern.substr(0, 1) + at(1000), 5048},
      // At the end of the file they are all there is: taken as found.
      {"first bytes end the file", filler + pattern.substr(0, 5), 8000},
      {"first bytes end the file after a false start",
       filler.substr(0, 1020) + pattern.substr(0, 4) + filler + pattern.substr(0, 5), 9024},
      {"first bytes end a file of one window", filler.substr(0, 500) + pattern.substr(0, 7), 500},
      {"a file shorter than the pattern", pattern.substr(0, 3), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.bytes, pattern), c.expected) << c.what;
}

TEST_F(RepairSearchTest, PatternsOfAWindowOrMoreAreCarriedWhole) {
  const std::string pattern = FillerBytes(1500, 98);
  const std::string filler = std::string(9000, 'x');
  EXPECT_EQ(Find(filler.substr(0, 2200) + pattern + filler, pattern), 2200);
  EXPECT_EQ(Find(filler.substr(0, 5000) + pattern + filler, pattern), 5000);
  EXPECT_EQ(Find(filler, pattern), -1);
}

// A file that ends before the size its object holds still ends the search.
TEST_F(RepairSearchTest, AFileShorterThanItsSizeEndsTheSearch) {
  const std::string bytes(5000, 'x');
  EXPECT_EQ(Find(bytes, FillerBytes(16, 97), long(bytes.size()) + 100000), -1);
}

}  // namespace
