/*
 * Checks the joining of arguments, the skipping of the program name, and the whole path from an
 * argument vector to parsed switches. The first two run over tables of input and expected text.
 * The last goes through the process-wide command line, which DOSParameters reads in its
 * constructor, so the text has to be stored before the object is made.
 */
#include "config/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/dos_parameters.h"

namespace {

struct JoinCase {
  std::vector<const char*> argv;
  const char* joined;
};

const JoinCase kJoins[] = {
    {{"prog"}, "\"prog\""},
    {{"/opt/my prog", "/CREATE"}, "\"/opt/my prog\" /CREATE"},
    {{"p\"q", "a"}, "\"pq\" a"},
    {{"p", "/REPORT=a b.txt"}, "\"p\" /REPORT=\"a b.txt\""},
    {{"p", "/INI=/etc/s.ini"}, "\"p\" /INI=\"/etc/s.ini\""},
    {{"p", "/D=C:\\;D:\\"}, "\"p\" /D=C:\\;D:\\"},
    {{"p", "/QUIET/NOBOOT"}, "\"p\" /QUIET/NOBOOT"},
    {{"p", "a b"}, "\"p\" \"a b\""},
    {{"p", "/N5 x"}, "\"p\" \"/N5 x\""},
    {{"p", "/REPORT=\"a b.txt\""}, "\"p\" /REPORT=\"a b.txt\""},
    {{"p", ""}, "\"p\" \"\""},
};

TEST(JoinCommandLine, OneArgumentStaysOneWord) {
  for (const JoinCase& c : kJoins) {
    SCOPED_TRACE(c.joined);
    EXPECT_EQ(JoinCommandLine(int(c.argv.size()), c.argv.data()), c.joined);
  }
}

struct SkipCase {
  const char* line;
  const char* rest;
};

// In the fourth row the quotes open in the middle of the name; the blank in "b c" lies inside
// them, so the name runs on to the space before /Q.
const SkipCase kSkips[] = {
    {"prog /CREATE", "/CREATE"},
    {"prog    /A  /B", "/A  /B"},
    {"\"C:\\Program Files\\S.EXE\" /Q", "/Q"},
    {"C:\\a\"b c\"d /Q", "/Q"},
    {"prog", ""},
    {"", ""},
    {"prog\t/X", ""},  // only a space ends the program name
};

TEST(SkipProgramName, QuotesToggleAndSpacesAreSkipped) {
  for (const SkipCase& c : kSkips) {
    SCOPED_TRACE(c.line);
    EXPECT_STREQ(SkipProgramName(c.line), c.rest);
  }
}

// The shell hands over '/REPORT=a b.txt' and /REPORT="a b.txt" alike; either
// way the parser sees the value with its blank.
TEST(DOSParameters, ParsesTheJoinedArguments) {
  const char* argv[] = {"/usr/bin/sentrine", "/REPORT=a b.txt", "/INI=/nonexistent/s.ini", "x y", "/CREATE"};
  SetProcessCommandLine(5, argv);
  DOSParameters* p = new (MEMORY_FAR) DOSParameters(param_table);
  // FindSwitch fills in a copy of the entry, but its value still points to memory owned by p, so
  // it is read before the delete.
  PARAM_ENTRY e{};
  ASSERT_EQ(p->FindSwitch(TOKEN_REPORT_FILE, &e), 1);
  EXPECT_STREQ(e.value, "a b.txt");
  ASSERT_EQ(p->FindSwitch(TOKEN_INI, &e), 1);
  EXPECT_STREQ(e.value, "/nonexistent/s.ini");
  EXPECT_EQ(p->FindSwitch(TOKEN_CREATE, nullptr), 1);
  EXPECT_EQ(p->NumberOfNonSwitches(), 1);
  delete p;

  SetProcessCommandLine("prog /Q");
  DOSParameters* unparsed = new (MEMORY_FAR) DOSParameters;
  EXPECT_STREQ(unparsed->ArgText(), "/Q");
  EXPECT_EQ(unparsed->entry_count, 0);
  delete unparsed;
  SetProcessCommandLine("");
}

}  // namespace
