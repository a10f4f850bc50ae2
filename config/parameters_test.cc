/*
 * Exercises the switch parser from its smallest step outwards: reading one word, cutting an area
 * out of a string, then whole parses of an argument text with and without a profile file. Word
 * rules and switch rules are tables, so a new rule is mostly a new row. Parsed runs one complete
 * parse against param_table and frees the parser when it goes out of scope, while ProfilePass
 * supplies INI files in a scratch directory. Expected remaining texts are compared blank for
 * blank, because a switch is cut out but the blanks around it stay.
 */
#include "config/parameters.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/run_settings.h"
#include "tests/support/scratch_dir.h"

namespace {

// start and end are offsets into text, and end is the position after the call. It can lie further
// on than the kept word suggests: "a b" in quotes keeps three characters but ends at 5, since both
// quotes are consumed.
struct WordCase {
  const char* text;
  int start;
  const char* word;
  int kind;
  int end;
};

// The word rules: where each kind of word ends and what it keeps.
const WordCase kWords[] = {
    {"  \t\nx", 0, "  \t\n", WORD_BLANK, 4},
    {"/CREATE /Q", 0, "/CREATE", WORD_SWITCH, 7},
    {"/D=C:\\X", 0, "/D=", WORD_SWITCH, 3},  // "=" ends the word and is kept
    {"/A:B", 0, "/A:", WORD_SWITCH, 3},
    {"/N5", 0, "/N", WORD_SWITCH, 2},  // a digit ends it and is not consumed
    {"/WW\"x\"", 0, "/WW", WORD_SWITCH, 3},
    {"/WW'x'", 0, "/WW", WORD_SWITCH, 3},
    {"/QUIET/NOBOOT", 0, "/QUIET", WORD_SWITCH, 6},
    {"//X", 0, "/", WORD_SWITCH, 1},
    {"/", 0, "/", WORD_SWITCH, 1},
    {"\"a b\" c", 0, "a b", WORD_QUOTED, 5},  // closing quote consumed
    {"\"a b\nc", 0, "a b", WORD_QUOTED, 5},   // newline ends and is consumed
    {"\"open", 0, "open", WORD_QUOTED, 5},    // end of text is not passed
    {"C:\\DATA rest", 0, "C:\\DATA", WORD_PLAIN, 7},
    {"a\"b\"", 0, "a", WORD_PLAIN, 1},
    {"it's", 0, "it's", WORD_PLAIN, 4},  // apostrophes are plain characters
    {"C:/X", 0, "C:", WORD_PLAIN, 2},    // a following "/" starts a switch
    {"ab", 2, "", WORD_END, 2},
    {"x /Y", 1, " ", WORD_BLANK, 2},
};

// The position is checked along with kind and word, since the caller resumes from it; a wrong end
// would lose or repeat characters in the next word.
TEST(GetWord, WordRules) {
  for (const WordCase& c : kWords) {
    SCOPED_TRACE(c.text);
    char word[64];
    int pos = c.start;
    EXPECT_EQ(Parameters::GetWord(c.text, word, sizeof word, &pos), c.kind);
    EXPECT_STREQ(word, c.word);
    EXPECT_EQ(pos, c.end);
  }
}

// The 8-byte buffer keeps 7 characters and the terminator, yet pos moves past the slash and all
// 100 letters to 101. If it stopped at the buffer's end, the leftover letters would be read as a
// separate word.
TEST(GetWord, LongWordIsConsumedWholeButKeptToTheBuffer) {
  const std::string text = "/" + std::string(100, 'A') + " x";
  char word[8];
  int pos = 0;
  EXPECT_EQ(Parameters::GetWord(text.c_str(), word, sizeof word, &pos), WORD_SWITCH);
  EXPECT_STREQ(word, "/AAAAAA");
  EXPECT_EQ(pos, 101);
}

// Taking 2 characters at 1 from "abcdef" leaves "adef"; a length of 50 at 2 is clipped to the end;
// position 5 lies beyond the end of "ad", so nothing changes.
TEST(StripAreaFromString, CutsAndClips) {
  char t[] = "abcdef";
  Parameters::StripAreaFromString(t, 1, 2);
  EXPECT_STREQ(t, "adef");
  Parameters::StripAreaFromString(t, 2, 50);
  EXPECT_STREQ(t, "ad");
  Parameters::StripAreaFromString(t, 5, 1);
  EXPECT_STREQ(t, "ad");
}

// SetArgText has to come before ParseCLI, which parses the stored text. The object owns p through
// a plain pointer, so it is used as a local and not copied.
struct Parsed {
  Parsed(const char* args, const char* profile = nullptr) {
    p = new (MEMORY_FAR) Parameters;
    p->SetArgText(args);
    p->ParseCLI(param_table, profile);
  }
  ~Parsed() { delete p; }
  // Keeps the order of the entries, so repeated switches can be compared as a list. "<flag>" marks
  // a null value and keeps it distinct from the empty value that "/D=" gives.
  std::vector<std::string> Values(TOKEN_VAL t) const {
    std::vector<std::string> out;
    for (int i = 0; i < p->entry_count; ++i)
      if (p->entries[i].token == t) out.push_back(p->entries[i].value ? p->entries[i].value : "<flag>");
    return out;
  }
  // Starting with GetFirstBadSwitch rewinds the walk, so the list can be collected more than once
  // from the same object.
  std::vector<std::string> Bad() const {
    std::vector<std::string> out;
    for (const char* b = p->GetFirstBadSwitch(); b; b = p->GetNextBadSwitch()) out.push_back(b);
    return out;
  }
  Parameters* p;
};

using V = std::vector<std::string>;

struct SwitchCase {
  const char* args;
  TOKEN_VAL token;
  V values;          // one per entry with that token, "<flag>" for a flag
  const char* rest;  // arg_text afterwards
  V bad;
};

// Rows worth comparing: "/WW5" takes 5 as its value without "=", but "/N5" is stored as the
// unrecognised "/N" and leaves "5" in the text. A blank after "=" gives an empty value, and the
// word behind it stays. A text with two switches appears twice, as a row checks one token.
const SwitchCase kSwitches[] = {
    {"/d=c:\\data", TOKEN_D, {"c:\\data"}, "", {}},
    {"/D=C:\\DATA", TOKEN_D, {"C:\\DATA"}, "", {}},
    {"/D= C:\\", TOKEN_D, {""}, " C:\\", {}},
    {"/D=", TOKEN_D, {""}, "", {}},
    {"/REPORT", TOKEN_REPORT, {"<flag>"}, "", {}},
    {"/REPORT=x.txt", TOKEN_REPORT_FILE, {"x.txt"}, "", {}},
    {"/REPORT=\"a b.txt\" tail", TOKEN_REPORT_FILE, {"a b.txt"}, " tail", {}},
    {"/EXCLUDE", TOKEN_EXCLUDE, {"<flag>"}, "", {}},
    {"/EXCLUDE=L.SNX", TOKEN_EXCLUDE_FILE, {"L.SNX"}, "", {}},
    {"/QUIET/NOBOOT", TOKEN_NOBOOT, {"<flag>"}, "", {}},
    {"/QUIET/NOBOOT", TOKEN_QUIET, {"<flag>"}, "", {}},
    {"/N5", TOKEN_N, {}, "5", {"/N"}},
    {"/N=5", TOKEN_N, {"5"}, "", {}},
    {"/WW5", TOKEN_WW, {"5"}, "", {}},
    {"/WW\"q v\"", TOKEN_WW, {"q v"}, "", {}},
    {"/WW 5", TOKEN_WW, {""}, " 5", {}},
    {"/X=one /X=two", TOKEN_X, {"one", "two"}, " ", {}},
    {"/AUTOMAKE", TOKEN_CREATE, {"<flag>"}, "", {}},
    {"file1 /CREATE file2", TOKEN_CREATE, {"<flag>"}, "file1  file2", {}},
    {"/SIGN=/NOBOOT", TOKEN_SIGN, {""}, "", {}},  // a switch-shaped word is no value
    {"/SIGN=/NOBOOT", TOKEN_NOBOOT, {"<flag>"}, "", {}},
    {"/FOO bar /BAZ=1", TOKEN_CREATE, {}, " bar 1", {"/FOO", "/BAZ="}},
};

// No profile is passed and no row has "/INI=", so the entries come from the argument text alone.
TEST(ParseCLI, SwitchesValuesAndRemainingText) {
  for (const SwitchCase& c : kSwitches) {
    SCOPED_TRACE(c.args);
    Parsed r(c.args);
    EXPECT_EQ(r.Values(c.token), c.values);
    EXPECT_STREQ(r.p->ArgText(), c.rest);
    EXPECT_EQ(r.Bad(), c.bad);
  }
}

// A null entry pointer asks just whether the switch is present.
TEST(ParseCLI, FindSwitchAnswersTheFirstOccurrence) {
  Parsed r("/X=one /X=two");
  PARAM_ENTRY e{};
  ASSERT_EQ(r.p->FindSwitch(TOKEN_X, &e), 1);
  EXPECT_STREQ(e.value, "one");
  EXPECT_EQ(r.p->FindSwitch(TOKEN_D, &e), 0);
  EXPECT_EQ(r.p->FindSwitch(TOKEN_X, nullptr), 1);
}

TEST(ParseCLI, CountsWordsButNotValues) {
  Parsed r("a /D=C:\\ b /CREATE /ZAP");
  EXPECT_EQ(r.p->NumberOfArguments(), 5);  // a, /D=, b, /CREATE, /ZAP
  EXPECT_EQ(r.p->entry_count, 2);
  EXPECT_EQ(r.p->bad_count, 1);
  EXPECT_EQ(r.p->NumberOfNonSwitches(), 2);
  char buffers[4][16];
  char* out[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
  int count = 0;
  EXPECT_EQ(r.p->GetNonSwitches(&count, out, 4, 16), 1);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(buffers[0], "a");
  EXPECT_STREQ(buffers[1], "b");
}

// "/A1" splits at the digit: "/A" is stored and "1" stays. The nine blanks between the ten words
// survive the cutting, hence the long gap before "/M".
TEST(ParseCLI, NineBadSwitchesAreStoredTheTenthStaysInTheText) {
  Parsed r("/A1 /B /C /E /G /H /I /J /K /M");
  EXPECT_EQ(r.Bad(), (V{"/A", "/B", "/C", "/E", "/G", "/H", "/I", "/J", "/K"}));
  EXPECT_STREQ(r.p->ArgText(), "1         /M");
  char buffers[9][4];
  char* out[9];
  for (int i = 0; i < 9; ++i) out[i] = buffers[i];
  int count = 0;
  EXPECT_NE(r.p->GetBadSwitches(&count, out, 9, 4), 0);
  EXPECT_EQ(count, 9);
  EXPECT_STREQ(buffers[0], "/A");
}

// The 101st "/NM" finds the table full. The "/INI=" behind it is then not recorded either, and
// QUIET from p.ini must not appear.
TEST(ParseCLI, AHundredEntriesAtMostAndThenNoProfile) {
  ScratchDir dir;
  dir.Write("p.ini", "[sentrine]\noptions=QUIET\n");
  std::string args;
  for (int i = 0; i < 101; ++i) args += "/NM ";
  args += "/INI=\"" + dir.Native("p.ini") + "\"";
  Parsed r(args.c_str());
  EXPECT_EQ(r.p->entry_count, 100);
  EXPECT_EQ(r.p->FindSwitch(TOKEN_QUIET, nullptr), 0);
  EXPECT_EQ(r.p->FindSwitch(TOKEN_INI, nullptr), 0);
}

// The path has 3 + 240 + 4 = 247 characters, which fits a value buffer. Within the 296-character
// text it runs from offset 41 to 288, so it crosses position 255, and "/CREATE" lies wholly behind
// that point.
TEST(ParseCLI, ArgumentTextLongerThan255IsParsedWhole) {
  std::string path = "C:\\" + std::string(240, 'P') + ";D:\\";
  std::string args = "/NOBOOT " + std::string(30, ' ') + "/D=" + path + " /CREATE";
  ASSERT_GT(args.size(), 255u);
  Parsed r(args.c_str());
  EXPECT_EQ(r.Values(TOKEN_D), V{path});
  EXPECT_EQ(r.p->FindSwitch(TOKEN_CREATE, nullptr), 1);
  EXPECT_EQ(r.p->FindSwitch(TOKEN_NOBOOT, nullptr), 1);
}

// The text holds one entry, one bad switch and one plain word, so each counter is nonzero before
// Reset.
TEST(ParseCLI, ResetForgetsEverything) {
  Parsed r("/X=1 /ZAP a");
  r.p->Reset();
  EXPECT_EQ(r.p->entry_count, 0);
  EXPECT_EQ(r.p->bad_count, 0);
  EXPECT_EQ(r.p->NumberOfArguments(), 0);
  EXPECT_EQ(r.p->GetFirstBadSwitch(), nullptr);
}

class ProfilePass : public ::testing::Test {
 protected:
  // The name is fixed, so a second call in the same test replaces the first file.
  std::string Ini(const std::string& body) {
    dir.Write("s.ini", body);
    return dir.Native("s.ini");
  }
  ScratchDir dir;
};

// D in [Other] must not be taken, although it comes first. Section, keys and option words match in
// mixed case, and the double blank between options does no harm. The quoted report name loses its
// quotes and keeps its inner blank.
TEST_F(ProfilePass, FlagsFromOptionsAndValuesFromKeys) {
  std::string ini =
      Ini("[Other]\nD=X:\\\n[SENTRINE]\noptions = quiet  NoBoot nobody\nd=C:\\;D:\\\nReport=\"C:\\LOGS\\A "
          "B.TXT\"\n");
  Parsed r("", ini.c_str());
  EXPECT_EQ(r.Values(TOKEN_QUIET), V{"<flag>"});
  EXPECT_EQ(r.Values(TOKEN_NOBOOT), V{"<flag>"});
  EXPECT_EQ(r.Values(TOKEN_D), V{"C:\\;D:\\"});
  EXPECT_EQ(r.Values(TOKEN_REPORT_FILE), V{"C:\\LOGS\\A B.TXT"});
  EXPECT_STREQ(r.p->ProfileName(), ini.c_str());
}

// AUTOMAKE and CREATE share TOKEN_CREATE, so "/CREATE" on the command line blocks both option
// words, and the list must hold one flag. QUIET was not given there and is still added.
TEST_F(ProfilePass, CommandLineWinsAndSynonymsBlockEachOther) {
  std::string ini = Ini("[sentrine]\noptions=AUTOMAKE CREATE QUIET\nD=C:\\\n");
  std::string args = "/CREATE /D=E:\\ /INI=\"" + ini + "\"";
  Parsed r(args.c_str());
  EXPECT_EQ(r.Values(TOKEN_CREATE), V{"<flag>"});
  EXPECT_EQ(r.Values(TOKEN_D), V{"E:\\"});
  EXPECT_EQ(r.Values(TOKEN_QUIET), V{"<flag>"});
}

// Here both synonyms come from the profile, so the check for an existing token must also see
// entries added during the profile pass itself.
TEST_F(ProfilePass, ProfileSynonymsGiveOneEntry) {
  std::string ini = Ini("[sentrine]\noptions=AUTOMAKE CREATE\n");
  Parsed r("", ini.c_str());
  EXPECT_EQ(r.Values(TOKEN_CREATE), V{"<flag>"});
}

// The single entry is "/INI=" itself. Its file does not exist, and the default profile with QUIET
// must not be read in its place.
TEST_F(ProfilePass, IniSwitchOverridesTheDefaultProfileAndMissingFilesAddNothing) {
  std::string ini = Ini("[sentrine]\noptions=QUIET\n");
  Parsed from_switch(("/INI=\"" + dir.Native("none.ini") + "\"").c_str(), ini.c_str());
  EXPECT_EQ(from_switch.p->FindSwitch(TOKEN_QUIET, nullptr), 0);
  EXPECT_EQ(from_switch.p->entry_count, 1);
  Parsed missing("", dir.Native("none.ini").c_str());
  EXPECT_EQ(missing.p->entry_count, 0);
}

}  // namespace
