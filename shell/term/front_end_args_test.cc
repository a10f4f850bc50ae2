#include "shell/term/front_end_args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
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
      // Only the exact GNU forms: these are left to the switch parser.
      {{"sentrine", "--HELP", "-help", "--versions"},
       false,
       false,
       false,
       "",
       {"sentrine", "--HELP", "-help", "--versions"}},
      {{"sentrine", "/JSON=out.jsonl", "/REPORT"}, false, false, true, "out.jsonl", {"sentrine", "/REPORT"}},
      {{"sentrine", "/json=a b.jsonl"}, false, false, true, "a b.jsonl", {"sentrine"}},
      {{"sentrine", "/Json=first", "/JSON=/srv/last"}, false, false, true, "/srv/last", {"sentrine"}},
      {{"sentrine", "/JSON="}, false, false, true, "", {"sentrine"}},
      // The program's own name is never taken.
      {{"--help", "/JSONX=1"}, false, false, false, "", {"--help", "/JSONX=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : c.argv[0]);
    FrontEndArgs a = TakeFrontEndArgs(int(c.argv.size()), c.argv.data());
    EXPECT_EQ(a.help, c.help);
    EXPECT_EQ(a.version, c.version);
    EXPECT_EQ(a.json, c.json);
    EXPECT_EQ(a.json_file, c.json_file);
    std::vector<std::string> rest(a.argv.begin(), a.argv.end());
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(FrontEndArgs, TakesTheImageInBothForms) {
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
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : c.argv[0]);
    FrontEndArgs a = TakeFrontEndArgs(int(c.argv.size()), c.argv.data());
    EXPECT_EQ(a.image, c.image);
    EXPECT_EQ(a.image_file, c.image_file);
    std::vector<std::string> rest(a.argv.begin(), a.argv.end());
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(FrontEndArgs, VersionNamesProgramAndVersion) {
  EXPECT_THAT(VersionText(), ::testing::MatchesRegex("sentrine \\(Sentrine II\\) [0-9]+\\.[0-9][0-9]\n"));
}

}  // namespace
