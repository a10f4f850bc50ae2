/*
 * Checks which files a run selects, first by name alone and then by execute bit and first bytes.
 * The name tests fill the global extension patterns and call IsExecutable on a writable copy of
 * each name; the content test hands IsSelectedFile an in-memory File that counts its opens.
 * Patterns and settings are global, so the fixture resets them around every test.
 */
#include "engine/is_executable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config/run_settings.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "support/memory.h"

namespace {

class IsExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfigForTests(); }
  void TearDown() override { ResetConfigForTests(); }
  // Fills the slots from 0 up and clears none behind them. IsExecutable stops at the first null
  // slot, so after a longer list the settings must be reset first, or its old patterns would still
  // match.
  void Patterns(const std::vector<std::string>& patterns) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      EXE_extensions[i] = static_cast<char*>(OrvelLocalMalloc(unsigned(patterns[i].size() + 1)));
      std::strcpy(EXE_extensions[i], patterns[i].c_str());
    }
  }
  // IsExecutable upper-cases the extension in place, which a string literal does not allow, so it
  // gets a copy. The name must fit 259 characters.
  int Test(const char* name) {
    char buf[260];
    std::strcpy(buf, name);
    return IsExecutable(buf);
  }
};

// A pattern has to use up the whole extension: "EXE" against "EXEC" runs out with the C left over
// and fails, while the '*' of "E*" accepts the empty rest of "E".
TEST_F(IsExecutableTest, PatternTable) {
  struct Case {
    std::vector<std::string> patterns;
    const char* name;
    int expected;
  } cases[] = {
      {{"COM", "EXE"}, "prog.exe", 1},
      {{"COM", "EXE"}, "PROG.EXEC", 0},
      {{"COM", "EXE"}, "PROG.EX", 0},
      {{"OV?", "*"}, "PROG.OVL", 1},
      {{"OV?", "*"}, "DATA.OV", 1},  // through "*"
      {{"OV?", "*"}, "README", 1},   // "*" matches nothing too
      {{"OV?"}, "DATA.OV", 0},       // "?" needs a character
      {{"OV?"}, "DATA.OVLX", 0},
      {{""}, "README", 1},  // an empty pattern: no extension
      {{""}, "README.TXT", 0},
      {{"E*"}, "A.EXE", 1},
      {{"E*"}, "A.E", 1},
      {{"?X?"}, "A.EXE", 1},
      {{"COM"}, "ARCHIVE.TAR.COM", 1},  // the extension follows the last dot
      {{"TAR"}, "ARCHIVE.TAR.COM", 0},
      {{}, "PROG.EXE", 0},
  };
  for (const Case& c : cases) {
    // One case's patterns must not reach the next: "*" left in slot 1 would select everything.
    ResetConfigForTests();
    Patterns(c.patterns);
    EXPECT_EQ(Test(c.name), c.expected) << c.name;
  }
}

TEST_F(IsExecutableTest, NamesNeverExamined) {
  // These patterns select every name below by its extension, so a 0 can come only from the check
  // of the whole name.
  Patterns({"SYS", "FON", "*"});
  for (const char* name : {"CONFIG.SYS", "config.sys", "RmTab.Sys", "rmlogd.sys", "BOOTCONF.SYS", "telix.fon",
                           "RNTAB.SYS", "rnlogd.sys"}) {
    EXPECT_EQ(Test(name), 0) << name;
  }
  EXPECT_EQ(Test("HIMEM.SYS"), 1);
  EXPECT_EQ(Test("SERIF.FON"), 1);
  // On the NT kind (and POSIX hosts, which are of it) the paging file is
  // never examined; elsewhere it is a SYS file like any other.
  EXPECT_EQ(Test("PAGEFILE.SYS"), GetWin32Type(nullptr, 0) == 1 ? 0 : 1);
}

TEST_F(IsExecutableTest, UpperCasesTheExtensionInPlace) {
  Patterns({"EXE"});
  char name[260] = "setup.exe";
  EXPECT_EQ(IsExecutable(name), 1);
  EXPECT_STREQ(name, "setup.EXE");
  // Upper-casing comes before matching, so a refused name is changed too, but only behind its last
  // dot: "b" stays as it is.
  char other[260] = "a.b.txt";
  EXPECT_EQ(IsExecutable(other), 0);
  EXPECT_STREQ(other, "a.b.TXT");
}

// A file with a name, an execute bit and first bytes; counts its opens.
class FakeFile : public File {
 public:
  // The name is kept as a pointer and must outlive the object; the bytes are its own.
  FakeFile(const char* name, int execute_bit, std::string bytes)
      : name_(name), execute_bit_(execute_bit), bytes_(std::move(bytes)) {}
  void FileName(char* out) override { std::strcpy(out, name_); }
  void PathName(char* out) override { std::strcpy(out, name_); }
  unsigned long Size() override { return (unsigned long)bytes_.size(); }
  // Opening does not rewind; IsSelectedFile seeks to 0 itself before it reads.
  int OpenRead() override { return ++opens, 1; }
  void Close() override {}
  // Answers a short count at the end of the bytes: asked for four of "M" it gives 1, too few for
  // the two-byte "MZ" comparison.
  unsigned long Read(unsigned char* buf, unsigned long n) override {
    unsigned long k = 0;
    for (; k < n && at_ + k < bytes_.size(); ++k) buf[k] = (unsigned char)bytes_[at_ + k];
    at_ += k;
    return k;
  }
  int SeekStart(unsigned long pos) override { return at_ = pos, 1; }
  unsigned long Tell() override { return (unsigned long)at_; }
  int ExecuteBit() override { return execute_bit_; }
  int opens = 0;

 private:
  const char* name_;
  int execute_bit_;
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST_F(IsExecutableTest, ProgramsByContentOnlyWhenAsked) {
  Patterns({"COM", "EXE"});
  const struct {
    const char* name;
    int execute_bit;
    std::string bytes;
    // The expected answers with programs_by_content at 0 and at 1.
    int by_name, by_content;
  } cases[] = {
      {"HELLO.COM", 0, "plain text", 1, 1},
      {"head", 1, "plain text", 0, 1},
      {"ls", 0,
       std::string("\x7f"
                   "ELF\x02\x01",
                   6),
       0, 1},
      {"run.sh", 0, "#!/bin/sh\n", 0, 1},
      {"setup.bin", 0, "MZ\x90\x00", 0, 1},
      {"notes.txt", 0, "hello", 0, 0},
      {"short", 0, "M", 0, 0},
      {"empty", 0, "", 0, 0},
      {"elfish", 0,
       "\x7f"
       "EL",
       0, 0},
      {"lower.mz", 0, "mz", 0, 0},
      {"script", 0, " #!", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int by_content : {0, 1}) {
      programs_by_content = by_content;
      // A new object each round starts the open count at 0 again. With the setting on, "notes.txt"
      // is opened once though it is refused, and "head" not at all, as its execute bit settles it.
      FakeFile file(c.name, c.execute_bit, c.bytes);
      EXPECT_EQ(IsSelectedFile(file), by_content ? c.by_content : c.by_name);
      // Nothing is read of a file the name selects, nor without the
      // setting, nor of one its execute bit selects.
      EXPECT_EQ(file.opens, by_content && !c.by_name && !c.execute_bit ? 1 : 0);
    }
  }
}

}  // namespace
