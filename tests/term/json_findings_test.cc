// "/JSON=" on the bundled sample: every line parses, every path comes back
// as the bytes it was, whatever they are, and the summary carries the exit
// code the program ended with.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/term/program_run.h"
#include "tests/term/sample_fixture.h"

namespace {

using nlohmann::json;

std::vector<json> ParseLines(const std::string& text) {
  std::vector<json> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    json j = json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line;
    out.push_back(j);
  }
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  return out;
}

int FromHex(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The exact bytes of a text field: its _hex twin when there is one.
std::string Bytes(const json& o, const std::string& name) {
  if (o.contains(name + "_hex")) {
    std::string hex = o[name + "_hex"].get<std::string>(), bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(FromHex(hex[i]) * 16 + FromHex(hex[i + 1]));
    return bytes;
  }
  return o[name].get<std::string>();
}

TEST(JsonFindings, EveryNameComesBackAsItsBytes) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  // New programs whose names hold control bytes, JSON's own special
  // characters, an escape sequence, well-formed UTF-8 and bytes that are not
  // UTF-8 (a lone continuation byte, a cut sequence, an overlong '/', a
  // surrogate, Latin-1).
  const struct {
    std::string name;
    bool utf8;
  } names[] = {
      {"CTRL\x01\x1f.COM", true},     {"TAB\tLF\nCR\r.COM", true}, {"Q\"UOTE.COM", true},
      {"ESC\x1b[31m.COM", true},      {"CAF\xc3\x89.COM", true},   {"BAD\xff\xfe.COM", false},
      {"LONE\x80.COM", false},        {"CUT\xe2\x82.COM", false},  {"OVER\xc0\xaf.COM", false},
      {"SUR\xed\xa0\x80.COM", false}, {"L1\xe9.COM", false},
  };
  std::map<std::string, std::string> expected;  // native path -> name
  std::map<std::string, bool> utf8;
  for (const auto& n : names) {
    std::ofstream(s.Native("c/TOOLS/" + n.name), std::ios::binary) << "\xb4\x09\xcd\x21" << n.name;
    expected[s.Native("c/TOOLS/" + n.name)] = n.name;
    utf8[n.name] = n.utf8;
  }
  Finished v = s.Verify({"/JSON=" + s.Native("findings.jsonl")});
  std::vector<json> lines = ParseLines(s.Read("findings.jsonl"));
  ASSERT_FALSE(lines.empty());
  const json& summary = lines.back();
  EXPECT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["exit_code"].get<int>(), v.code);
  EXPECT_EQ(summary["verified"], true);
  EXPECT_EQ(summary["counts"]["new"].get<size_t>(), expected.size());

  std::set<std::string> found;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const json& f = lines[i];
    EXPECT_EQ(f["type"], "finding");
    ASSERT_EQ(f["group"], "new") << f.dump();
    EXPECT_EQ(f["event_id"].get<int>(), 6002);
    const std::string native = Bytes(f, "native_path");
    ASSERT_TRUE(expected.count(native)) << f.dump();
    EXPECT_EQ(Bytes(f, "dos_path"), "C:\\TOOLS\\" + expected[native]);
    EXPECT_EQ(Bytes(f, "text"), Bytes(f, "dos_path"));
    // A twin only where the bytes are not UTF-8.
    EXPECT_EQ(f.contains("native_path_hex"), !utf8[expected[native]]) << f.dump();
    EXPECT_EQ(f.contains("dos_path_hex"), !utf8[expected[native]]) << f.dump();
    found.insert(native);
  }
  EXPECT_EQ(found.size(), expected.size());
}

// Checks that could not be made in full: the screen says why, and the
// summary does not pass for a complete check. A missing start drive is a run
// that could not take place, never a list of deleted files; a missing disk
// image leaves the sectors unchecked, with the exit code of what was found.
TEST(JsonFindings, ChecksNotMadeInFullAreNeverComplete) {
  struct Case {
    const char* what;
    std::string env;  // replaces one variable of the fixture
    int code;
    const char* said;
    std::vector<int> unchecked;
  };
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  const std::vector<Case> cases = {
      {"the start drive is not mapped",
       "SENTRINE_DRIVES=D=" + s.Native("db"),
       1,
       "Drive C: does not exist. The run ends.",
       {}},
      {"the disk image is missing",
       "SENTRINE_DISKS=0x80=" + s.Native("nodisk.img"),
       0,
       "sentrine: System sectors not checked: no disk is mapped for drive 128, or its image is missing.\n",
       {128}},
  };
  for (const Case& c : cases) {
    Finished v = RunWithoutTerminal(SampleFixture::Args({kPassword, "/JSON=" + s.Native("findings.jsonl"),
                                                         "/REPORT=" + s.Native("r.txt")}),
                                    s.Env({c.env}), s.path());
    EXPECT_EQ(v.code, c.code) << c.what;
    EXPECT_NE(v.err.find(c.said), std::string::npos) << c.what << ": " << v.err;
    std::vector<json> lines = ParseLines(s.Read("findings.jsonl"));
    ASSERT_EQ(lines.size(), 1u) << c.what << ": nothing listed";
    EXPECT_EQ(lines[0]["complete"], false) << c.what;
    EXPECT_EQ(lines[0]["sectors_not_checked"].get<std::vector<int>>(), c.unchecked) << c.what;
    EXPECT_EQ(lines[0]["exit_code"].get<int>(), c.code) << c.what;
  }
  // The report says it at its top.
  EXPECT_NE(s.Read("r.txt").find("\r\nSystem sectors not checked: no disk is mapped for drive 128"),
            std::string::npos);
}

}  // namespace
