// The message file the build made from messages/messages.txt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "msgfile/message_insertions.h"
#include "msgfile/messages.h"
#include "tests/support/scratch_dir.h"

namespace {

// The folder comes from the environment, with the current directory as the fallback when the
// variable is unset.
std::string BuiltFile() {
  const char* dir = std::getenv("SENTRINE_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/MESSAGES.DRV";
}

// Binary mode keeps the bytes exactly as stored, which the altered copy of the program depends on.
// A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every message number the program uses.
const unsigned kUsed[] = {0,   14,  22,  25,  31,  32,  33,  34,     35,     36,     37,    38,  39,
                          40,  41,  42,  44,  45,  46,  47,  48,     49,     50,     51,    53,  54,
                          55,  56,  57,  65,  66,  67,  68,  69,     70,     71,     72,    73,  74,
                          75,  84,  85,  92,  93,  116, 117, 118,    119,    120,    130,   131, 132,
                          133, 134, 135, 136, 137, 138, 139, 0x8015, 0x801F, 0x8089, 0x80A4};

TEST(BuiltMessageFile, HoldsATextForEveryNumberInUse) {
  Messages m(BuiltFile().c_str(), MESSAGES_SECTION_SN, MESSAGES_CACHE_SIZE, nullptr, 0);
  ASSERT_EQ(m.status, 0) << BuiltFile();
  EXPECT_EQ(m.version, PROGRAM_VERSION_MAJOR * 100 + PROGRAM_VERSION_MINOR);
  char text[256];
  for (unsigned n : kUsed) {
    EXPECT_GT(m.GetMessageA(text, static_cast<unsigned short>(n)), 0) << n;
  }
  // Texts that take insertions carry all of them.
  struct Insertion {
    unsigned number;
    const char* conversions;
  } insertions[] = {{0, "%s"},   {65, "%s"},  {70, "%d%d%d%d"}, {75, "%d"},    {116, "%c"}, {117, "%c"},
                    {118, "%s"}, {119, "%s"}, {120, "%s"},      {130, "%s"},   {131, "%s"}, {132, "%s"},
                    {133, "%s"}, {134, "%s"}, {135, "%s"},      {138, "%s%c"}, {139, "%d"}};
  for (const Insertion& i : insertions) {
    ASSERT_GT(m.GetMessageA(text, static_cast<unsigned short>(i.number)), 0);
    std::string found;
    // Takes each '%' together with the character after it and goes on behind the pair, so message
    // 138 must yield "%s%c" in that order. An escaped "%%" would be gathered too and fail the
    // comparison.
    for (const char* p = std::strchr(text, '%'); p; p = std::strchr(p + 2, '%')) found += std::string(p, 2);
    EXPECT_EQ(found, i.conversions) << i.number << ": " << text;
  }
  // Result-list lines that are not paths must not look like one.
  for (unsigned n : {51u, 53u, 54u, 55u, 56u, 67u, 68u, 69u}) {
    // A path such as C:\DATA has its colon at index 1, so the text must be longer than one
    // character before that position is compared.
    ASSERT_GT(m.GetMessageA(text, static_cast<unsigned short>(n)), 1);
    EXPECT_NE(text[1], ':') << n;
  }
  // The preloads of the run cover both tables without running past them.
  m.PreLoad(0x8000, 0x80EC);
  m.PreLoad(0, 0x79);
  // One number from each preloaded range: 0x80A4 from the shared texts, and 117, which lies below
  // 0x79 (121), from the program's own.
  EXPECT_EQ(m.cache->InCache(0x80A4), 1);
  EXPECT_EQ(m.cache->InCache(117), 1);
}

TEST(BuiltMessageFile, TheSetupCheckPassesTheBuiltProgramAndRefusesAChangedCopy) {
  Messages m(BuiltFile().c_str(), MESSAGES_SECTION_SN, 0, nullptr, 0);
  ASSERT_EQ(m.status, 0);
  char message[256], version[16];
  ASSERT_EQ(m.SetupOK(SENTRINE_CHECK_PROBE, "CHKPROBE", message, version), 2) << message;
  EXPECT_STREQ(version, "1.05");

  ScratchDir dir;
  std::string program = ReadAll(SENTRINE_CHECK_PROBE);
  // Makes sure the program was really read; an empty string would have no middle byte to change.
  ASSERT_GT(program.size(), 1000u);
  // Flips the lowest bit of the middle byte. The length stays the same, so the copy differs from
  // the listed program in content alone.
  program[program.size() / 2] = static_cast<char>(program[program.size() / 2] ^ 0x01);
  dir.Write("CHKPROBE", program);
  const std::string copy = dir.Native("CHKPROBE");
  EXPECT_EQ(m.SetupOK(copy.c_str(), "CHKPROBE", message, version), 0);
  EXPECT_NE(std::strstr(message, copy.c_str()), nullptr) << message;
  EXPECT_NE(std::strstr(message, "has been changed"), nullptr) << message;

  // The unchanged program again, under a name that has no entry: the refusal must now come from
  // the missing name, not from the bytes.
  EXPECT_EQ(m.SetupOK(SENTRINE_CHECK_PROBE, "NOTLISTED", message, version), 0);
  EXPECT_NE(std::strstr(message, "no check value for NOTLISTED"), nullptr) << message;
}

}  // namespace
