#include "shell/term/safe_text.h"

#include <gtest/gtest.h>

#include "shell/term/frame_writer.h"

namespace {

TEST(SafeText, ControlBytesAndEscapeSequencesAreShownNotSent) {
  struct Case {
    const char* raw;
    const char* shown;
  } cases[] = {
      {"C:\\DOS\\EDIT.COM", "C:\\DOS\\EDIT.COM"},
      {"C:\\\x1b]0;owned\x07X.COM", "C:\\\\x1b]0;owned\\x07X.COM"},  // retitling sequence
      {"A\x1b[2JB", "A\\x1b[2JB"},                                   // clear screen
      {"tab\tnew\nret\r", "tab\\tnew\\nret\\r"},
      {"nul\x01"
       "del\x7f",
       "nul\\x01del\\x7f"},
      {"caf\xc3\xa9.exe", "caf\xc3\xa9.exe"},  // well-formed UTF-8 passes
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // C1 CSI in UTF-8 form
      {"\x9b"
       "31m",
       "\\x9b31m"},                                // C1 CSI as a raw byte
      {"cp1252 \xe9t\xe9", "cp1252 \\xe9t\\xe9"},  // not UTF-8
      {"EVIL\xe2\x80\xae"
       "MOC.EXE",
       "EVIL\\xe2\\x80\\xaeMOC.EXE"},  // right-to-left override
      {"A\xe2\x81\xa6"
       "B\xe2\x80\xa8",
       "A\\xe2\\x81\\xa6B\\xe2\\x80\\xa8"},  // isolate, line separator
      {"\xe2\x80\x94", "\xe2\x80\x94"},      // an em dash passes
      {"\xe2\x82", "\\xe2\\x82"},            // cut sequence
      {"\xc0\xaf", "\\xc0\\xaf"},            // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},   // surrogate
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeText(c.raw), c.shown) << c.shown;
  EXPECT_EQ(SafeText(nullptr), "");
}

TEST(SafeText, LinesSplitAtLineFeedsEachMadeSafe) {
  EXPECT_EQ(SafeLines("one\n\ntwo\x1b[K"), (std::vector<std::string>{"one", "", "two\\x1b[K"}));
  EXPECT_EQ(SafeLines("dos\r\nline"), (std::vector<std::string>{"dos", "line"}));
  EXPECT_EQ(SafeLines("lone\rreturn"), (std::vector<std::string>{"lone\\rreturn"}));
  EXPECT_EQ(SafeLines(""), (std::vector<std::string>{""}));
}

TEST(SafeText, FitWidthNeverCutsInsideACharacterOrAnEscape) {
  EXPECT_EQ(FitWidth("abcdef", 4), "abcd");
  EXPECT_EQ(FitWidth("ab", 4), "ab");
  EXPECT_EQ(FitWidth("a\xc3\xa9\xc3\xa9z", 3), "a\xc3\xa9\xc3\xa9");
  EXPECT_EQ(FitWidth("ab\\x1bcd", 4), "ab");  // the escape would not fit whole
  EXPECT_EQ(FitWidth("ab\\x1bcd", 6), "ab\\x1b");
  EXPECT_EQ(DisplayWidth("a\xc3\xa9z"), 3u);
}

TEST(SafeText, WideCharactersTakeTwoColumns) {
  // "a", then two CJK ideographs and an emoji, each shown two columns wide.
  const std::string wide = "a\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80";
  EXPECT_EQ(SafeText(wide.c_str()), wide);
  EXPECT_EQ(DisplayWidth(wide), 7u);
  EXPECT_EQ(FitWidth(wide, 4), "a\xe6\x97\xa5");
  EXPECT_EQ(FitWidth(wide, 5), "a\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_EQ(FitWidth(wide, 6), "a\xe6\x97\xa5\xe6\x9c\xac");
  // Within a width the block's lines never grow past it.
  std::string name;
  for (int i = 0; i < 60; ++i) name += "\xe6\x97\xa5";
  EXPECT_LE(DisplayWidth(FitWidth(name, 39)), 39u);
  EXPECT_EQ(DisplayWidth(FitWidth(name, 39)), 38u);
}

TEST(FrameWriter, RedrawsInPlaceWithoutScrolling) {
  FrameWriter f;
  EXPECT_EQ(f.Redraw({"one", "two", "three"}), "\rone\x1b[K\r\ntwo\x1b[K\r\nthree\x1b[K\x1b[J");
  // Back up two lines to the first, rewrite, clear what a taller block left.
  EXPECT_EQ(f.Redraw({"uno", "dos"}), "\r\x1b[2Auno\x1b[K\r\ndos\x1b[K\x1b[J");
  EXPECT_EQ(f.Redraw({"x"}), "\r\x1b[1Ax\x1b[K\x1b[J");
  EXPECT_EQ(f.Release(), "\r\n");
  EXPECT_EQ(f.Redraw({"new"}), "\rnew\x1b[K\x1b[J");  // a new block below the old
  EXPECT_EQ(f.drawn(), 1);
}

}  // namespace
