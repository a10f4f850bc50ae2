/*
 * Tests the message file reader against images made by the writer, so the two sides of the format
 * are held to each other. Each test writes an image into a scratch directory, opens it with
 * Messages and looks at status, texts, cache or setup answer. Damaged files come from changing an
 * image before or after it is sealed: before, the sum still fits and a later check must catch the
 * fault; after, the mark or the sum gives it away. SetupTest adds a small program file and its
 * recorded check value.
 */
#include "msgfile/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "msgfile/message_format.h"
#include "msgfile/message_scramble.h"
#include "msgfile/message_writer.h"
#include "support/byte_reader.h"
#include "tests/support/scratch_dir.h"

namespace {

// Own text 2 is empty on purpose: it must be found with length 0, unlike number 4, which lies
// beyond the table.
MessageFileContents SmallContents() {
  MessageFileContents c;
  c.own = {"own zero", "own one", "", "own three"};
  c.shared = {"shared zero", "shared one"};
  return c;
}

class MessagesTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& image, const std::string& name = "MESSAGES.DRV") {
    dir.Write(name, image);
    return dir.Native(name);
  }
  // Descrambles a sealed image (for looking at its plain bytes).
  static std::string Plain(std::string image) {
    unsigned char table[256];
    BuildScrambleTable(DecodeU16(reinterpret_cast<const unsigned char*>(image.data()) + kMessagesKeyAt),
                       table);
    // XOR undoes itself, so the loop that scrambled the image also restores it.
    for (std::size_t i = kMessagesScrambledFrom; i < image.size(); ++i) {
      image[i] = static_cast<char>(static_cast<unsigned char>(image[i]) ^ table[i & 0xFF]);
    }
    return image;
  }
  ScratchDir dir;
};

// Pins the byte layout with literal offsets, so a change made to both writer and reader alike
// still fails here. The index takes 6 + 6 + 2 bytes from 136, which puts the check table at 150.
TEST_F(MessagesTest, LayoutOfAWrittenFile) {
  const std::string image = BuildMessageFile(SmallContents());
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(image.substr(0, 36), "Messages file (c) Tarnwickwarehouse:");
  const std::string plain = Plain(image);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(plain.data());
  unsigned short sum = 0;
  for (std::size_t i = 50; i < plain.size(); ++i) sum = static_cast<unsigned short>(sum + p[i]);
  EXPECT_EQ(DecodeU16(p + 48), sum);
  EXPECT_EQ(p[68], PROGRAM_VERSION_MAJOR);
  EXPECT_EQ(p[69], PROGRAM_VERSION_MINOR);
  // Index at 136: shared, "SN", end.
  ASSERT_EQ(DecodeU32(p + 128), 136u);
  EXPECT_EQ(DecodeU16(p + 136), 0);
  EXPECT_EQ(DecodeU16(p + 142), 'S' | ('N' << 8));
  EXPECT_EQ(DecodeU16(p + 148), 0xFFFF);
  EXPECT_EQ(DecodeU32(p + 132), 150u);
  EXPECT_EQ(p[150], 255);  // empty check table
  const uint32_t shared_at = DecodeU32(p + 138);
  // The empty check table is a single end byte at 150, so the shared texts start right behind it.
  EXPECT_EQ(shared_at, 151u);
  // \x0b is the length byte, 11, followed by the 11 characters of the text.
  EXPECT_EQ(plain.substr(shared_at, 12), std::string("\x0bshared zero"));
  const uint32_t own_at = DecodeU32(p + 144);
  EXPECT_EQ(plain.substr(own_at - 1, 1), std::string("\xff"));  // end of the shared table
  EXPECT_EQ(plain.substr(own_at, 9), std::string("\x08own zero"));
  EXPECT_EQ(static_cast<unsigned char>(plain.back()), 255);
  // The stored bytes really are scrambled.
  EXPECT_NE(image.substr(shared_at, 12), plain.substr(shared_at, 12));

  Messages m(Put(image).c_str(), MESSAGES_SECTION_SN, 0, nullptr, 0);
  EXPECT_EQ(m.status, 0);
  // The reader's own sum must equal the key stored at offset 48.
  EXPECT_EQ(m.GetMessageChecksum(), DecodeU16(p + 48));
  EXPECT_EQ(m.version, PROGRAM_VERSION_MAJOR * 100 + PROGRAM_VERSION_MINOR);
  EXPECT_EQ(m.shared_offset, shared_at);
  EXPECT_EQ(m.own_offset, own_at);
  EXPECT_EQ(m.check_offset, 150u);
}

// Runs the same lookups with the file kept open or reopened, and with or without a cache; the
// answers must not depend on either choice.
TEST_F(MessagesTest, LooksUpBothTablesKeptOpenOrNot) {
  const std::string path = Put(BuildMessageFile(SmallContents()));
  for (int keep_open : {0, 1}) {
    for (unsigned short cache : {0, 10}) {
      Messages m(path.c_str(), MESSAGES_SECTION_SN, cache, nullptr, keep_open);
      ASSERT_EQ(m.status, 0);
      EXPECT_EQ(m.work != nullptr, keep_open != 0);
      char out[256];
      for (int round = 0; round < 2; ++round) {  // the second round comes from the cache if any
        EXPECT_EQ(m.GetMessageA(out, 0), 8);
        EXPECT_STREQ(out, "own zero");
        EXPECT_EQ(m.GetMessageA(out, 3), 9);
        EXPECT_STREQ(out, "own three");
        // An empty text is present and answers 0; a missing one answers -1.
        EXPECT_EQ(m.GetMessageA(out, 2), 0);
        EXPECT_STREQ(out, "");
        // Old content in out shows that a failed lookup really empties it.
        std::strcpy(out, "junk");
        EXPECT_EQ(m.GetMessageA(out, 4), -1);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(m.GetMessageA(out, 0x8000), 11);
        EXPECT_STREQ(out, "shared zero");
        EXPECT_EQ(m.GetMessageA(out, 0x8001), 10);
        EXPECT_EQ(m.GetMessageA(out, 0x8002), -1);
        // The largest number asks for shared index 0x7FFF, so the walk must stop at the end code
        // of a two-entry table.
        EXPECT_EQ(m.GetMessageA(out, 0xFFFF), -1);
      }
      if (m.cache) {
        EXPECT_EQ(m.cache->InCache(2), 0);  // empty texts are never cached
      }
    }
  }
}

// The texts take up far more than 256 bytes, so the scramble table is used several times over, and
// numbers from 256 on must not be cut to a byte.
TEST_F(MessagesTest, TablesLongerThanTheScrambleTable) {
  MessageFileContents c;
  for (int i = 0; i < 300; ++i)
    c.own.push_back("text number " + std::to_string(i) + std::string(i % 40, '.'));
  // This is entry 300, of the greatest length a text may have; the byte 255 is taken by the end
  // code.
  c.own.push_back(std::string(254, 'x'));
  c.shared = {"s"};
  Messages m(Put(BuildMessageFile(c)).c_str(), MESSAGES_SECTION_SN, 0, nullptr, 1);
  ASSERT_EQ(m.status, 0);
  char out[256];
  for (int i : {0, 1, 17, 255, 256, 299}) {
    ASSERT_GE(m.GetMessageA(out, static_cast<unsigned short>(i)), 0) << i;
    EXPECT_EQ(std::string(out), c.own[i]);
  }
  EXPECT_EQ(m.GetMessageA(out, 300), 254);
  EXPECT_EQ(std::string(out), std::string(254, 'x'));
}

TEST_F(MessagesTest, TextsAreDeliveredInTheWindowsCharacterSet) {
  MessageFileContents c;
  c.own = {"caf\x82"};      // code page 850: e acute is 0x82
  c.shared = {"\xc4\xc4"};  // box drawing has no Windows equivalent
  Messages m(Put(BuildMessageFile(c)).c_str(), MESSAGES_SECTION_SN, 5, nullptr, 0);
  char out[256];
  // The second round is answered from the cache, so a text converted twice, or cached before its
  // conversion, would show here.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(m.GetMessageA(out, 0), 4);
    EXPECT_STREQ(out, "caf\xe9");
    EXPECT_EQ(m.GetMessageA(out, 0x8000), 2);
    EXPECT_STREQ(out, "--");
  }
}

enum Damage {
  MISSING,
  SHORT_MARK,
  MARK_BYTE,
  CONTENT_BYTE,
  INDEX_AT_END,
  INDEX_BEYOND,
  INDEX_RUNS_OFF,
  SHORT_HEADER,
  ONLY_SHARED,
  ONLY_OWN
};
struct DamageCase {
  Damage damage;
  int status;
};

class MessagesDamage : public MessagesTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(MessagesDamage, GivesItsStatus) {
  MessageFileContents c = SmallContents();
  std::string plain = BuildPlainMessageImage(c);
  // Sealing after the damage gives the image a matching sum, so the reader gets past that check
  // and has to find the fault itself.
  auto sealed = [](std::string p) {
    SealMessageImage(&p);
    return p;
  };
  std::string image;
  switch (GetParam().damage) {
    case MISSING: break;
    case SHORT_MARK: image = std::string(kMessagesMark, 20); break;
    case MARK_BYTE: image = sealed(plain); break;  // changed below, one byte at a time
    case CONTENT_BYTE: image = sealed(plain); break;
    case INDEX_AT_END:  // the index starts on the last byte: no room for a section code
      EncodeU32(reinterpret_cast<unsigned char*>(&plain[128]), static_cast<uint32_t>(plain.size() - 1));
      image = sealed(plain);
      break;
    case INDEX_BEYOND:
      EncodeU32(reinterpret_cast<unsigned char*>(&plain[128]), 0xFFFFFFF0u);
      image = sealed(plain);
      break;
    case INDEX_RUNS_OFF:  // the end code is missing: entries run into the end of the file
      // 148 is 136 plus two 6-byte entries, so the file stops exactly where the end code should
      // be.
      plain = plain.substr(0, 148);
      image = sealed(plain);
      break;
    // 100 bytes are enough for the mark and key but short of the 136-byte header, so the size
    // check has to refuse it.
    case SHORT_HEADER: image = sealed(plain.substr(0, 100)); break;
    case ONLY_SHARED:
      // The own texts are there, but under a section code the reader is not asked for.
      c.own_section = 'X' | ('Y' << 8);
      image = BuildMessageFile(c);
      break;
    case ONLY_OWN:
      // Offset 136 holds the code of the first index entry; changing it from 0 to 7 leaves no
      // shared section.
      EncodeU16(reinterpret_cast<unsigned char*>(&plain[136]), 7);
      image = sealed(plain);
      break;
  }
  if (GetParam().damage == MISSING) {
    Messages m(dir.Native("NONE.DRV").c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
    EXPECT_EQ(m.status, GetParam().status);
    return;
  }
  std::vector<std::string> variants;
  if (GetParam().damage == MARK_BYTE) {
    // Each byte of the mark is changed in turn, so a comparison that skipped any of them would
    // fail.
    for (int i = 0; i < 36; ++i) {
      std::string v = image;
      v[i] = static_cast<char>(v[i] ^ 0x20);
      variants.push_back(v);
    }
  } else if (GetParam().damage == CONTENT_BYTE) {
    // Offset 50 is the first byte the sum covers and the last index is the final one, so both ends
    // are tested. Adding 1 to a scrambled byte changes its plain value by less than 256 either
    // way, so the 16-bit sum must differ.
    for (std::size_t i : {std::size_t(50), std::size_t(64), std::size_t(130), image.size() - 1}) {
      std::string v = image;
      v[i] = static_cast<char>(v[i] + 1);
      variants.push_back(v);
    }
  } else {
    variants.push_back(image);
  }
  for (const std::string& v : variants) {
    Messages m(Put(v).c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
    EXPECT_EQ(m.status, GetParam().status);
    // The file must be closed again after a failed validation.
    EXPECT_EQ(m.work, nullptr);
    char out[256] = "junk";
    EXPECT_EQ(m.GetMessageA(out, 0), -1);
    EXPECT_STREQ(out, "");
    char message[256], version[16];
    // The bad status refuses before the program path is used, so no file "x" is needed.
    EXPECT_EQ(m.SetupOK("x", "X", message, version), 0);
    EXPECT_STREQ(message, "Bad \"MESSAGES.DRV\"");
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, MessagesDamage,
                         ::testing::Values(DamageCase{MISSING, 1}, DamageCase{SHORT_MARK, 2},
                                           DamageCase{MARK_BYTE, 2}, DamageCase{CONTENT_BYTE, 3},
                                           DamageCase{INDEX_AT_END, 3}, DamageCase{INDEX_BEYOND, 3},
                                           DamageCase{INDEX_RUNS_OFF, 3}, DamageCase{SHORT_HEADER, 3},
                                           DamageCase{ONLY_SHARED, 4}, DamageCase{ONLY_OWN, 4}));

TEST_F(MessagesTest, AFileThatGoesAwayAfterOpeningFailsLookupsWithStatus1) {
  const std::string path = Put(BuildMessageFile(SmallContents()));
  Messages m(path.c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
  ASSERT_EQ(m.status, 0);
  char out[256];
  EXPECT_EQ(m.GetMessageA(out, 0), 8);  // now cached
  // With keep_open 0 the file is closed between lookups, so removing it makes the next reopen
  // fail.
  std::remove(path.c_str());
  // Text 0 still comes from the cache; text 1 was not read before and needs the file.
  EXPECT_EQ(m.GetMessageA(out, 0), 8);
  EXPECT_EQ(m.GetMessageA(out, 1), -1);
  EXPECT_EQ(m.status, 1);
}

TEST_F(MessagesTest, PreloadFillsTheCacheFromOneTable) {
  MessageFileContents c;
  for (int i = 0; i < 122; ++i) c.own.push_back("own " + std::to_string(i));
  for (int i = 0; i < 237; ++i) c.shared.push_back("shared " + std::to_string(i));
  const std::string path = Put(BuildMessageFile(c));
  // 122 own and 237 shared texts make 359, exactly the capacity passed here.
  Messages m(path.c_str(), MESSAGES_SECTION_SN, MESSAGES_CACHE_SIZE, nullptr, 0);
  ASSERT_EQ(m.status, 0);
  // 0x80EC is shared text 236 and 0x79 is own text 121, the last of each table. The own texts go
  // second, which makes 121 the most recently used and so the last to be evicted.
  m.PreLoad(0x8000, 0x80EC);
  m.PreLoad(0, 0x79);
  std::remove(path.c_str());  // every text must now come from memory
  char out[256];
  int served = 0;
  for (unsigned n = 0; n < 122; ++n) served += m.GetMessageA(out, static_cast<unsigned short>(n)) > 0;
  for (unsigned n = 0x8000; n <= 0x80EC; ++n)
    served += m.GetMessageA(out, static_cast<unsigned short>(n)) > 0;
  // The texts fit the cache's count; the block they live in holds as many
  // as it can, the most recently preloaded ones.
  EXPECT_GT(served, 100);
  EXPECT_EQ(m.GetMessageA(out, 0x79), 7);
  EXPECT_STREQ(out, "own 121");
}

TEST_F(MessagesTest, PreloadRangesAndRefusals) {
  const std::string path = Put(BuildMessageFile(SmallContents()));
  struct Case {
    unsigned short first, last;
    std::vector<int> cached;
  } cases[] = {
      {0x8000, 0x7000, {}},  // last before first
      {5, 0x8001, {}},       // spans both tables
      {0x7FFE, 0x8000, {}},  // starts too far below the shared table
      {0x7FFF, 0x8001, {0x8000, 0x8001}},
      {0x8001, 0xFFFF, {0x8001}},
      {1, 2, {1}},  // text 2 is empty: never cached
      {3, 3, {3}},
      {0, 0x7FFF, {0, 1, 3}},
  };
  // A new reader for each case starts with an empty cache, so count shows just what this PreLoad
  // added. Ranges that reach beyond a table, such as 0 to 0x7FFF, must stop at its end code.
  for (const Case& t : cases) {
    Messages m(path.c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
    m.PreLoad(t.first, t.last);
    EXPECT_EQ(m.cache->count, static_cast<int>(t.cached.size())) << t.first << ".." << t.last;
    for (int key : t.cached) EXPECT_EQ(m.cache->InCache(key), 1) << key;
  }
  Messages no_cache(path.c_str(), MESSAGES_SECTION_SN, 0, nullptr, 0);
  no_cache.PreLoad(0, 3);
  EXPECT_EQ(no_cache.cache, nullptr);
}

TEST_F(MessagesTest, ConstructorPreloadList) {
  // 0xFFFF ends the list and is not looked up itself.
  unsigned short list[] = {1, 0x8001, 0xFFFF};
  Messages m(Put(BuildMessageFile(SmallContents())).c_str(), MESSAGES_SECTION_SN, 10, list, 0);
  ASSERT_EQ(m.status, 0);
  EXPECT_EQ(m.cache->count, 2);
  EXPECT_EQ(m.cache->InCache(1), 1);
  EXPECT_EQ(m.cache->InCache(0x8001), 1);
}

TEST_F(MessagesTest, ATextBreakingItsInsertionRuleIsTreatedAsMissing) {
  MessageFileContents c;
  // 76 entries make 75 the last number, enough to reach the texts changed below.
  c.own.assign(76, "plain");
  c.own[0] = "Version %s";
  c.own[31] = "100%";           // formatted without values: a lone % is refused
  c.own[14] = "%s is missing";  // the verify run formats it without values
  c.own[70] = "%s%s%s%s";       // wants four integers
  c.own[75] = "%d";
  c.own[51] = "any %s %n is fine here";  // never used as a format
  c.shared = {"s"};
  Messages m(Put(BuildMessageFile(c)).c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
  char out[256];
  EXPECT_EQ(m.GetMessageA(out, 0), 10);
  EXPECT_EQ(m.GetMessageA(out, 31), -1);
  EXPECT_EQ(m.GetMessageA(out, 14), -1);
  EXPECT_EQ(m.GetMessageA(out, 70), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(m.GetMessageA(out, 75), 2);
  EXPECT_GT(m.GetMessageA(out, 51), 0);
  // A refused text must stay out of the cache, or a second lookup would return it unchecked.
  EXPECT_EQ(m.cache->InCache(70), 0);
}

// Supplies a program file and the check value computed from it, so a test can pass the setup check
// or break one part of it.
class SetupTest : public MessagesTest {
 protected:
  void SetUp() override {
    program = dir.Native("PROG.EXE");
    // The explicit length of 20 keeps the zero byte, at which a plain C string would end.
    dir.Write("PROG.EXE", std::string("MZ\x90\x00 a small program", 20));
    ASSERT_EQ(ComputeProgramCheck(program.c_str(), &value), 1);
  }
  std::string File(unsigned char major, unsigned char minor) {
    MessageFileContents c;
    c.major = major;
    c.minor = minor;
    // 121 entries make 120 the last number, so the three refusal texts fit at 118 to 120.
    c.own.assign(121, "");
    c.own[118] = "%s has been changed since it was installed.";
    c.own[119] = "%s cannot be read.";
    c.own[120] = "%s is not listed.";
    c.shared = {"s"};
    // The program is listed second and in mixed case, so the search must step over an entry and
    // ignore case.
    c.checks = {{"OTHER", {1, 2}}, {"WSentr32", value}};
    return Put(BuildMessageFile(c));
  }
  std::string program;
  ProgramCheckValue value;
};

TEST_F(SetupTest, VersionRule) {
  static_assert(PROGRAM_VERSION_MAJOR == 1 && PROGRAM_VERSION_MINOR == 5, "the program is version 1.05");
  struct Case {
    unsigned char major, minor;
    int answer;
  } cases[] = {{1, 5, 2}, {1, 6, 2}, {2, 0, 2}, {1, 4, 0}, {0, 99, 0}};
  // The cases give 105, 106, 200, 104 and 99 against the program's 105; the last two are older and
  // refused. The version text is expected even then, because it is written before the comparison.
  for (const Case& t : cases) {
    Messages m(File(t.major, t.minor).c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
    ASSERT_EQ(m.status, 0);
    char message[256] = "", version[16] = "";
    EXPECT_EQ(m.SetupOK(program.c_str(), "WSENTR32", message, version), t.answer) << t.major * 100 + t.minor;
    EXPECT_STREQ(version, "1.05");
    EXPECT_STREQ(message, t.answer ? "" : "Bad \"MESSAGES.DRV\"");
  }
}

TEST_F(SetupTest, RefusesAChangedUnreadableOrUnlistedProgram) {
  Messages m(File(1, 5).c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
  char message[256], version[16];

  std::string bytes = dir.Read("PROG.EXE");
  // One flipped bit keeps the size, so the CRC alone has to notice it; the longer file below also
  // changes the size.
  bytes[7] = static_cast<char>(bytes[7] ^ 1);
  dir.Write("CHANGED.EXE", bytes);
  EXPECT_EQ(m.SetupOK(dir.Native("CHANGED.EXE").c_str(), "WSENTR32", message, version), 0);
  EXPECT_EQ(std::string(message), dir.Native("CHANGED.EXE") + " has been changed since it was installed.");

  dir.Write("LONGER.EXE", dir.Read("PROG.EXE") + "x");
  EXPECT_EQ(m.SetupOK(dir.Native("LONGER.EXE").c_str(), "WSENTR32", message, version), 0);

  EXPECT_EQ(m.SetupOK(dir.Native("GONE.EXE").c_str(), "WSENTR32", message, version), 0);
  EXPECT_EQ(std::string(message), dir.Native("GONE.EXE") + " cannot be read.");

  // The program file itself is good here, so the refusal comes from the name alone.
  EXPECT_EQ(m.SetupOK(program.c_str(), "SENTRINE", message, version), 0);
  EXPECT_STREQ(message, "SENTRINE is not listed.");

  EXPECT_EQ(m.SetupOK(program.c_str(), "wsentr32", message, version), 2);
}

// SmallContents lists no programs and has four own texts, so the lookup of the name fails and so
// does that of text 120, which would explain it.
TEST_F(SetupTest, WithoutItsTextsTheRefusalFallsBackToTheBuiltInText) {
  MessageFileContents c = SmallContents();
  Messages m(Put(BuildMessageFile(c)).c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
  char message[256], version[16];
  EXPECT_EQ(m.SetupOK(program.c_str(), "WSENTR32", message, version), 0);
  EXPECT_STREQ(message, "Bad \"MESSAGES.DRV\"");
}

TEST_F(MessagesTest, MsgAnswersNumbersWithoutAFile) {
  // pmessages is global and m is local to this test; restoring the old value keeps later tests
  // from using a destroyed object.
  Messages* saved = pmessages;
  pmessages = nullptr;
  EXPECT_STREQ(Msg(12), "#12");
  // The fallback prints the number in decimal: 0x8000 is 32768.
  EXPECT_STREQ(Msg(0x8000), "#32768");
  Messages m(Put(BuildMessageFile(SmallContents())).c_str(), MESSAGES_SECTION_SN, 10, nullptr, 0);
  pmessages = &m;
  const char* first = Msg(1);
  EXPECT_STREQ(first, "own one");
  EXPECT_STREQ(Msg(0x8001), "shared one");
  EXPECT_STREQ(Msg(2), "");    // an empty text is a text
  EXPECT_STREQ(Msg(4), "#4");  // beyond the table
  // Cut to 16 bits, 0x10000 would be 0 and wrongly give "own zero".
  EXPECT_STREQ(Msg(0x10000), "#65536");
  EXPECT_STREQ(first, "own one");  // earlier answers stay valid
  pmessages = saved;
}

}  // namespace
