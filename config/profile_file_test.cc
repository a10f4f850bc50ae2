/*
 * Checks the INI lookup at three levels: the scan of a text in memory, the reader that loads a
 * real file, and the choice between the built-in and an installed reader. The lookup rules are a
 * table run against the section "sentrine"; buffer limits and zero bytes have their own tests
 * because they need special input.
 */
#include "config/profile_file.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

struct LookupCase {
  const char* name;
  const char* ini;
  const char* key;
  const char* value;
};

// "empty value" shows that the first occurrence wins even with nothing behind its "=", whereas a
// line without "=" does not count as an occurrence.
const LookupCase kLookups[] = {
    {"plain", "[sentrine]\nD=C:\\\n", "D", "C:\\"},
    {"names ignore case", "[SenTrine]\nreport=x\n", "REPORT", "x"},
    {"first occurrence wins", "[sentrine]\nX=1\nX=2\n[sentrine]\nX=3\n", "X", "1"},
    {"other sections are not read", "[other]\nX=1\n[sentrine]\nY=2\n", "X", ""},
    {"blanks around key and value", "[ sentrine ]\n\t X \t=  a b  \r\n", "X", "a b"},
    {"double quotes removed", "[sentrine]\nX=\" a b \"\n", "X", " a b "},
    {"apostrophes removed", "[sentrine]\nX='q'\n", "X", "q"},
    {"half quoted kept", "[sentrine]\nX=\"a\n", "X", "\"a"},
    {"comment line", "[sentrine]\n;X=1\nX=2\n", "X", "2"},
    {"indented comment", "[sentrine]\n   ; X=1\n", "X", ""},
    {"line without =", "[sentrine]\nX\nX=5", "X", "5"},
    {"no newline at end", "[sentrine]\nX=end", "X", "end"},
    {"CRLF lines", "[sentrine]\r\nX=v\r\n", "X", "v"},
    {"key before any section", "X=0\n[sentrine]\n", "X", ""},
    {"empty value", "[sentrine]\nX=\nX=later\n", "X", ""},
    {"unclosed section name", "[sentrine\nX=1\n", "X", "1"},
    {"key prefix is no match", "[sentrine]\nXY=1\n", "X", ""},
    {"value keeps =", "[sentrine]\nX=a=b\n", "X", "a=b"},
};

// The returned length must agree with the text, as callers test it for 0 to detect a missing
// value.
TEST(ProfileLookup, Rules) {
  for (const LookupCase& c : kLookups) {
    SCOPED_TRACE(c.name);
    char out[256];
    const std::string ini = c.ini;
    std::size_t n = ProfileLookup(ini.data(), ini.size(), "sentrine", c.key, out, sizeof out);
    EXPECT_STREQ(out, c.value);
    EXPECT_EQ(n, std::string(c.value).size());
  }
}

// 255 characters and the terminator fill the buffer. The 'z' put in the last byte beforehand
// proves that the terminator is really written there.
TEST(ProfileLookup, LongValueIsCutAtTheBuffer) {
  const std::string ini = "[sentrine]\nX=" + std::string(1000, 'v') + "\n";
  char out[256];
  out[255] = 'z';
  EXPECT_EQ(ProfileLookup(ini.data(), ini.size(), "sentrine", "X", out, sizeof out), 255u);
  EXPECT_EQ(std::string(out), std::string(255, 'v'));
}

// The explicit length 19 is needed, since building the string from the literal alone would stop at
// the zero byte: 11 for the header line, 8 for "X=ab", the zero, "cd" and the newline.
TEST(ProfileLookup, StopsAtAZeroByteInTheValue) {
  const std::string ini("[sentrine]\nX=ab\0cd\n", 19);
  char out[16];
  EXPECT_EQ(ProfileLookup(ini.data(), ini.size(), "sentrine", "X", out, sizeof out), 2u);
  EXPECT_STREQ(out, "ab");
}

// A missing file, a directory and a null name give 0 just like a missing key.
TEST(ReadProfileFile, ReadsAFileAndAnswersEmptyWhenThereIsNone) {
  ScratchDir dir;
  dir.Write("a.ini", "[sentrine]\noptions=QUIET\n");
  char out[256];
  EXPECT_EQ(ReadProfileFile(dir.Native("a.ini").c_str(), "sentrine", "options", out, sizeof out), 5u);
  EXPECT_STREQ(out, "QUIET");
  EXPECT_EQ(ReadProfileFile(dir.Native("b.ini").c_str(), "sentrine", "options", out, sizeof out), 0u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(ReadProfileFile(dir.path().c_str(), "sentrine", "options", out, sizeof out), 0u);
  EXPECT_EQ(ReadProfileFile(nullptr, "sentrine", "options", out, sizeof out), 0u);
}

std::size_t Fixed(const char*, const char*, const char* key, char* out, std::size_t size) {
  std::string v = std::string("from-") + key;
  return ProfileLookup(("[s]\nk=" + v).c_str(), v.size() + 6, "s", "k", out, size);
}

TEST(GetProfileValue, UsesTheInstalledReader) {
  char out[64];
  SetProfileReader(Fixed);
  EXPECT_EQ(GetProfileValue("any", "sentrine", "D", out, sizeof out), 6u);
  EXPECT_STREQ(out, "from-D");
  // Puts the built-in reader back, as the pointer would otherwise stay set for later tests.
  SetProfileReader(nullptr);
  EXPECT_EQ(GetProfileValue("/nonexistent/x.ini", "sentrine", "D", out, sizeof out), 0u);
}

}  // namespace
