/*
 * Checks how a command line is divided between the terminal program's own options and the switches
 * it passes on. TakeFrontEndArgs gets a count and an array of C strings; the tests then compare
 * the flags and texts it filled in, the refusals it collected and the argv that is left, with the
 * program name still in front. WaitSeconds and VersionText are checked on their own. No state is
 * shared between the tests, so they can run in any order.
 */
#include "shell/term/front_end_args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(FrontEndArgs, TakesItsOwnAndPassesTheRest) {
  const struct {
    std::vector<const char*> argv;
    bool help, version, json;
    const char* json_file;
    std::vector<std::string> rest;
  } cases[] = {
      {{"sentrine", "/CREATE", "/X=password"},
       false,
       false,
       false,
       "",
       {"sentrine", "/CREATE", "/X=password"}},
      {{"sentrine", "--help"}, true, false, false, "", {"sentrine"}},
      {{"sentrine", "/NOPSW", "-h"}, true, false, false, "", {"sentrine", "/NOPSW"}},
      {{"sentrine", "--version"}, false, true, false, "", {"sentrine"}},
      // Only the exact GNU forms; a single dash is left to the switch parser.
      {{"sentrine", "-help"}, false, false, false, "", {"sentrine", "-help"}},
      {{"sentrine", "/JSON=out.jsonl", "/REPORT"}, false, false, true, "out.jsonl", {"sentrine", "/REPORT"}},
      {{"sentrine", "/json=a b.jsonl"}, false, false, true, "a b.jsonl", {"sentrine"}},
      {{"sentrine", "/Json=first", "/JSON=/srv/last"}, false, false, true, "/srv/last", {"sentrine"}},
      {{"sentrine", "/JSON="}, false, false, true, "", {"sentrine"}},
      // The program's own name is never taken.
      {{"--help", "/JSONX=1"}, false, false, false, "", {"--help", "/JSONX=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : c.argv[0]);
    // The vector has no null pointer after its last element, unlike the argv of main, so the count
    // alone tells where the arguments end.
    FrontEndArgs a = TakeFrontEndArgs(int(c.argv.size()), c.argv.data());
    EXPECT_EQ(a.help, c.help);
    EXPECT_EQ(a.version, c.version);
    EXPECT_EQ(a.json, c.json);
    EXPECT_EQ(a.json_file, c.json_file);
    // The elements of a.argv are C string pointers; copying them into std::string makes the
    // comparison go by content and not by address.
    std::vector<std::string> rest(a.argv.begin(), a.argv.end());
    EXPECT_EQ(rest, c.rest);
  }
}

// "/WAIT=" is the terminal program's own, so the switch table never sees it;
// its value is whole seconds up to a day, nothing else.
TEST(FrontEndArgs, WaitIsTakenAndItsSecondsChecked) {
  // The option is given twice and in both cases of letters: the later "5" replaces "30", and
  // neither of the two is passed on.
  const char* argv[] = {"sentrine", "/wait=30", "/REPORT", "/WAIT=5"};
  FrontEndArgs a = TakeFrontEndArgs(4, argv);
  EXPECT_TRUE(a.wait);
  EXPECT_EQ(a.wait_text, "5");
  EXPECT_EQ(std::vector<std::string>(a.argv.begin(), a.argv.end()),
            (std::vector<std::string>{"sentrine", "/REPORT"}));
  // The limits 0 and 86400 (24 * 60 * 60) are both accepted. Leading zeros do no harm, "00060"
  // being decimal 60, but a sign, a space or a trailing letter makes the text invalid.
  const struct {
    const char* text;
    bool ok;
    int seconds;
  } cases[] = {{"0", true, 0},       {"5", true, 5},     {"86400", true, 86400}, {"86401", false, 0},
               {"", false, 0},       {"-1", false, 0},   {"5s", false, 0},       {" 5", false, 0},
               {"999999", false, 0}, {"00060", true, 60}};
  for (const auto& c : cases) {
    // -7 is no valid result, so finding it afterwards shows that a refused text leaves the
    // caller's variable untouched.
    int seconds = -7;
    EXPECT_EQ(WaitSeconds(c.text, &seconds), c.ok) << c.text;
    EXPECT_EQ(seconds, c.ok ? c.seconds : -7) << c.text;
  }
}

TEST(FrontEndArgs, GnuOptionsOfTheTerminalProgram) {
  const char* argv[] = {
      "sentrine", "--password-file=/etc/pw", "--accept-all", "/D=C:\\", "--config=/etc/s.ini",
      "--yes",    "--config=/srv/a b.ini"};
  FrontEndArgs a = TakeFrontEndArgs(7, argv);
  EXPECT_TRUE(a.password_file_given);
  EXPECT_EQ(a.password_file, "/etc/pw");
  EXPECT_TRUE(a.accept_all);
  EXPECT_TRUE(a.yes);
  EXPECT_TRUE(a.refused.empty());
  // --config= is the profile switch, in its place among the others.
  std::vector<std::string> rest(a.argv.begin(), a.argv.end());
  // Both --config= options survive as /INI= switches in the order given; unlike /JSON= and /WAIT=,
  // the later one does not replace the earlier.
  EXPECT_EQ(rest, (std::vector<std::string>{"sentrine", "/D=C:\\", "/INI=/etc/s.ini", "/INI=/srv/a b.ini"}));

  // Moved, the arguments made here stay where argv points.
  FrontEndArgs moved(std::move(a));
  // The rewritten text is not in the caller's argv, so the object has to own it. At 15 characters
  // it can fit inside a std::string object itself, where moving the string would change its
  // address and leave argv pointing at the old place.
  EXPECT_STREQ(moved.argv[2], "/INI=/etc/s.ini");

  // The same array with a count of 1: the options behind the program name must not be looked at.
  FrontEndArgs none = TakeFrontEndArgs(1, argv);
  EXPECT_FALSE(none.password_file_given || none.accept_all || none.yes);
}

TEST(FrontEndArgs, RefusesOtherDoubleDashOptions) {
  const struct {
    const char* arg;
    const char* refused;
  } cases[] = {
      {"--init", "unrecognized option '--init'"},
      {"--check", "unrecognized option '--check'"},
      {"--HELP", "unrecognized option '--HELP'"},
      {"--versions", "unrecognized option '--versions'"},
      {"--", "unrecognized option '--'"},
      {"--accept-all=1", "unrecognized option '--accept-all=1'"},
      {"--password-file", "option '--password-file' needs a file: --password-file=FILE"},
      {"--config", "option '--config' needs a file: --config=FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const char* argv[] = {"sentrine", "/CREATE", c.arg};
    FrontEndArgs a = TakeFrontEndArgs(3, argv);
    // A refused option is reported here and also dropped from argv, so the switch parser does not
    // see it a second time.
    EXPECT_EQ(a.refused, std::vector<std::string>{c.refused});
    std::vector<std::string> rest(a.argv.begin(), a.argv.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"sentrine", "/CREATE"}));
  }
}

TEST(FrontEndArgs, TakesTheImageInBothForms) {
  // Letter case is ignored in both forms, and the last one given wins whichever form it has. A
  // longer name or a single dash is passed on unchanged.
  const struct {
    std::vector<const char*> argv;
    bool image;
    const char* image_file;
    std::vector<std::string> rest;
  } cases[] = {
      {{"sentrine", "--image=disk.img", "/CREATE"}, true, "disk.img", {"sentrine", "/CREATE"}},
      {{"sentrine", "/IMAGE=/srv/a b.img#5"}, true, "/srv/a b.img#5", {"sentrine"}},
      {{"sentrine", "/image=first", "--IMAGE=last"}, true, "last", {"sentrine"}},
      {{"sentrine", "/IMAGEX=1", "-image=x"}, false, "", {"sentrine", "/IMAGEX=1", "-image=x"}},
      {{"--image=x"}, false, "", {"--image=x"}},
  };
  for (const auto& c : cases) {
    // The last row has only a program name, so there is no argv[1] to name it by.
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : c.argv[0]);
    FrontEndArgs a = TakeFrontEndArgs(int(c.argv.size()), c.argv.data());
    EXPECT_EQ(a.image, c.image);
    EXPECT_EQ(a.image_file, c.image_file);
    std::vector<std::string> rest(a.argv.begin(), a.argv.end());
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(FrontEndArgs, VersionNamesProgramAndVersion) {
  // MatchesRegex has to match the whole text, so the closing newline and the two digits after the
  // point are checked too.
  EXPECT_THAT(VersionText(), ::testing::MatchesRegex("sentrine \\(Sentrine II\\) [0-9]+\\.[0-9][0-9]\n"));
}

}  // namespace
