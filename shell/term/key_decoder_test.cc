#include "shell/term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keys decoded from bytes fed at time 0, read once enough time has passed
// for a lone Esc to count.
std::string Decode(const std::string& bytes) {
  KeyDecoder d;
  d.Feed(bytes.data(), int(bytes.size()), 0);
  std::string out;
  Key k;
  while (d.Next(&k, KeyDecoder::kEscWaitMs)) {
    switch (k.kind) {
      case KEY_CHAR: out += std::string(1, char(k.ch)); break;
      case KEY_ENTER: out += "<ret>"; break;
      case KEY_ESC: out += "<esc>"; break;
      case KEY_BACKSPACE: out += "<bs>"; break;
      case KEY_KILL_LINE: out += "<kill>"; break;
      case KEY_UP: out += "<up>"; break;
      case KEY_DOWN: out += "<down>"; break;
      case KEY_PAGE_UP: out += "<pgup>"; break;
      case KEY_PAGE_DOWN: out += "<pgdn>"; break;
      case KEY_HOME: out += "<home>"; break;
      case KEY_END: out += "<end>"; break;
    }
  }
  return out;
}

TEST(KeyDecoder, BytesBecomeKeys) {
  struct Case {
    std::string bytes, keys;
  } cases[] = {
      {"jk", "jk"},
      {"\r\n", "<ret><ret>"},
      {"\x7f\x08\x15", "<bs><bs><kill>"},
      {"\x1b[A\x1b[B", "<up><down>"},
      {"\x1bOA\x1bOB", "<up><down>"},  // application cursor mode
      {"\x1b[5~\x1b[6~", "<pgup><pgdn>"},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", "<home><end><home><end>"},
      {"\x1b[1;5A", "<up>"},  // with a modifier
      {"\x1b[2~x", "x"},      // Insert: not used, dropped whole
      {"\x1b", "<esc>"},      // alone, after the pause
      {"\x1bx", "<esc>x"},    // Esc then a letter
      {"\x1b\x1b[A", "<esc><up>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.keys;
}

TEST(KeyDecoder, LoneEscWaitsForThePauseAndSplitSequencesJoin) {
  KeyDecoder d;
  Key k;
  d.Feed("\x1b", 1, 100);
  EXPECT_TRUE(d.Holding());
  EXPECT_FALSE(d.Next(&k, 100 + KeyDecoder::kEscWaitMs - 1));
  d.Feed("[", 1, 120);  // the sequence goes on
  d.Feed("B", 1, 130);
  ASSERT_TRUE(d.Next(&k, 500));
  EXPECT_EQ(k.kind, KEY_DOWN);
  EXPECT_FALSE(d.Next(&k, 1000));

  d.Feed("\x1b", 1, 2000);
  EXPECT_FALSE(d.Next(&k, 2010));
  ASSERT_TRUE(d.Next(&k, 2000 + KeyDecoder::kEscWaitMs));
  EXPECT_EQ(k.kind, KEY_ESC);
}

}  // namespace
