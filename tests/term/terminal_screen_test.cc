// What stays on the screen of a terminal: the program on a pseudo-terminal,
// its output played into a model of the terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/term/program_run.h"
#include "tests/term/sample_fixture.h"
#include "tests/term/screen_model.h"

namespace {

// Reads what the program writes until it has been quiet for a while.
void Settle(PtyRun& run) { run.WaitFor("\x01 never written", 400); }

std::string RowsText(const ScreenModel& m) {
  std::string out;
  for (const std::string& row : m.Rows()) out += "|" + row + "\n";
  return out;
}

TEST(TerminalScreen, ResizeLeavesNoStaleLine) {
  SampleFixture s;
  ASSERT_EQ(s.Create().code, 0);
  s.Infect();
  for (int columns : {60, 40, 100}) {
    SCOPED_TRACE(columns);
    PtyRun run(SampleFixture::Args({kPassword}), s.Env(), s.path(), 80, 30);
    ASSERT_TRUE(run.WaitFor("[X] Close")) << run.screen();
    Settle(run);
    const size_t before = run.screen().size();
    run.Resize(columns, 30);
    ASSERT_TRUE(run.WaitFor("= Sentrine II =")) << run.screen();
    Settle(run);
    ScreenModel m(80, 30);
    m.Feed(run.screen().substr(0, before));
    m.Resize(columns, 30);
    m.Feed(run.screen().substr(before));
    EXPECT_EQ(m.Count("= Sentrine II ="), 1) << RowsText(m);
    EXPECT_EQ(m.Count("[X] Close"), 1) << RowsText(m);
    EXPECT_EQ(m.Count("C:\\DOS\\HELLO.COM"), 1) << RowsText(m);
    run.Type("x");
    run.Wait();
  }
}

TEST(TerminalScreen, PasswordPromptIsAboveItsButtons) {
  SampleFixture s;
  PtyRun run(SampleFixture::Args({"/CREATE", "/D=C:\\"}), s.Env(), s.path());
  ASSERT_TRUE(run.WaitFor("Enter Password")) << run.screen();
  Settle(run);
  ScreenModel m(80, 24);
  m.Feed(run.screen());
  int prompt = -1, buttons = -1, row = 0;
  for (const std::string& line : m.Rows()) {
    if (line.find("Password (not shown):") != std::string::npos) prompt = row;
    if (line.find("[Enter] OK  [Esc] Cancel") != std::string::npos) buttons = row;
    ++row;
  }
  EXPECT_GE(prompt, 0) << RowsText(m);
  EXPECT_EQ(buttons, prompt + 1) << RowsText(m);
  // The window behind the prompt keeps its labelled counters.
  EXPECT_EQ(m.Count("      0  Files fingerprinted"), 1) << RowsText(m);
  run.Type("\x1b");
  run.Wait();
}

TEST(TerminalScreen, CountersKeepTheirLabelsDuringTheSwitchQuestion) {
  const struct {
    const char* run;
    const char* first;
    const char* second;
  } cases[] = {
      {"/CREATE", "      0  Files fingerprinted", "      0  Files passed over"},
      {nullptr, "      0  Files unchanged", "      0  Files changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    SampleFixture s;
    std::vector<std::string> args = {"/FOO", kPassword};
    if (c.run) args.insert(args.begin(), c.run);
    PtyRun run(SampleFixture::Args(args), s.Env(), s.path());
    ASSERT_TRUE(run.WaitFor("Unknown switches")) << run.screen();
    Settle(run);
    ScreenModel m(80, 24);
    m.Feed(run.screen());
    EXPECT_EQ(m.Count("/FOO"), 1) << RowsText(m);
    EXPECT_EQ(m.Count(c.first), 1) << RowsText(m);
    EXPECT_EQ(m.Count(c.second), 1) << RowsText(m);
    run.Type("\x1b");  // Cancel: the run does not take place
    EXPECT_NE(run.Wait(), -1);
  }
}

// "1 File passed over": the create run of the sample passes over two files;
// with one of them gone the label is singular.
TEST(TerminalScreen, OneFileIsSingular) {
  SampleFixture s;
  std::remove(s.Native("c/README.TXT").c_str());
  Finished one = s.Create();
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_NE(one.out.find("\n1 File passed over\n"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("\n7 Files fingerprinted\n"), std::string::npos) << one.out;
}

}  // namespace
