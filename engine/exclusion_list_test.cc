/*
 * Checks the line reader, the terminator test and the list-file lookup built for exclusion lists.
 * The first tests drive getline over small scratch files and isterm over single values. The last
 * asks ExcludedByListFile about one list file, so line ends, case and near misses are judged
 * together.
 */
#include "engine/exclusion_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

// The lines getline yields from bytes, up to the end of the file.
std::vector<std::string> Lines(const std::string& bytes, int len = 260) {
  ScratchDir dir;
  dir.Write("x.snx", bytes);
  std::FILE* f = std::fopen(dir.Native("x.snx").c_str(), "rb");
  std::vector<std::string> out;
  char buf[260];
  int last;
  // The piece is stored before the end is tested, so whatever precedes EOF is kept, even when
  // empty: "A\nB\n" gives "A", "B" and "". len must not exceed the 260 bytes of buf.
  do {
    last = getline(f, buf, len);
    out.push_back(buf);
  } while (last != EOF);
  std::fclose(f);
  return out;
}

TEST(ExclusionListTest, LineReading) {
  EXPECT_EQ(Lines("C:\\TEMP\r\nC:\\DOS"), (std::vector<std::string>{"C:\\TEMP", "C:\\DOS"}));
  EXPECT_EQ(Lines("A\nB\n"), (std::vector<std::string>{"A", "B", ""}));
  // The literal is split because "\x01C" would be read as the single character 0x1C.
  EXPECT_EQ(Lines("A\tB\x01"
                  "C"),
            (std::vector<std::string>{"A\tB", "C"}));  // TAB stays, ^A ends
  // The explicit length keeps the bytes after the NUL.
  EXPECT_EQ(Lines(std::string("A\0B", 3)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Lines("ABCDEFG", 4), (std::vector<std::string>{"ABC", "DEF", "G"}));  // long lines continue
  EXPECT_EQ(Lines(""), (std::vector<std::string>{""}));
}

TEST(ExclusionListTest, TermCharacters) {
  for (int c : {-2, int(EOF), 0, int('\n')}) EXPECT_NE(isterm(c), 0) << c;
  for (int c : {int('\r'), int('\t'), int('A'), 1}) EXPECT_EQ(isterm(c), 0) << c;
}

TEST(ExclusionListTest, WholeLinesMatchWithoutCase) {
  ScratchDir dir;
  dir.Write("x.snx", "c:\\temp\r\nC:\\NOTE\\\r\n C:\\BLANK\r\nC:\\LAST");
  std::string file = dir.Native("x.snx");
  EXPECT_EQ(ExcludedByListFile(file.c_str(), "C:\\TEMP"), 1);
  EXPECT_EQ(ExcludedByListFile(file.c_str(), "C:\\LAST"), 1);   // no line feed at the end
  EXPECT_EQ(ExcludedByListFile(file.c_str(), "C:\\NOTE"), 0);   // trailing backslash
  EXPECT_EQ(ExcludedByListFile(file.c_str(), "C:\\BLANK"), 0);  // leading blank
  EXPECT_EQ(ExcludedByListFile(file.c_str(), "C:\\TEMP\\SUB"), 0);
  EXPECT_EQ(ExcludedByListFile(dir.Native("missing.snx").c_str(), "C:\\TEMP"), 0);
}

}  // namespace
