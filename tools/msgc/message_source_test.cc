/*
 * Feeds small sources held in strings to ParseMessageSource and compares the resulting tables, or
 * the exact error text, with what is expected. One test covers a good source with gaps, one a
 * table of faulty sources, and one a text of the greatest length. The last passes the parsed names
 * on to MessageIdsHeader and compares the whole header. No files are read or written.
 */
#include "message_source.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageSource, EntriesFillBothTablesWithGapsLeftEmpty) {
  MessageFileContents c;
  std::string error;
  // The source mixes CR LF and LF endings, leaves numbers out of order and includes an entry
  // without text, so one parse covers these variations together.
  ASSERT_EQ(ParseMessageSource(
                "# comment\r\n\nversion 2.07\n3 THREE three\r\n0 ZERO zero\n0x8002 SHARED_2 \tshared two\n"
                "5 EMPTY\n6 CAFE caf\xc3\xa9 \\\\ a\\tb\\n\n7 BLANK trailing blank \n",
                &c, &error),
            1)
      << error;
  EXPECT_EQ(c.major, 2);
  EXPECT_EQ(c.minor, 7);
  // The highest own number is 7, so the table has 8 slots, including the unlisted 1, 2 and 4.
  ASSERT_EQ(c.own.size(), 8u);
  EXPECT_EQ(c.own[0], "zero");
  EXPECT_EQ(c.own[1], "");
  EXPECT_EQ(c.own[3], "three");
  EXPECT_EQ(c.own[5], "");
  EXPECT_EQ(c.own[6], "caf\x82 \\ a\tb\n");  // e acute in code page 850
  EXPECT_EQ(c.own[7], "trailing blank ");
  ASSERT_EQ(c.shared.size(), 3u);
  EXPECT_EQ(c.shared[0], "");
  EXPECT_EQ(c.shared[2], "\tshared two");  // only one separator is taken
}

TEST(MessageSource, RefusesBadSourceWithTheLineNumber) {
  // Each source has one fault, and blank lines count towards the line number. The two "not UTF-8"
  // cases differ: in C3 28 the second byte is no continuation byte, while E0 80 AF is an overlong
  // form of 0x2F. The 255 letters are one byte over the limit.
  struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {"version 1.05\n1 A a\n\n1 B b\n", "line 4: message 1 is already defined on line 2"},
      {"version 1.05\n2 X " + std::string(255, 'x') + "\n",
       "line 2: the text is 255 bytes long; at most 254 fit"},
      {"version 1.05\n\n3 E \xe2\x82\xac uro\n", "line 3: character U+20AC is not in the OEM code page 850"},
      {"version 1.05\n4 U \xc3\x28\n", "line 2: not UTF-8"},
      {"version 1.05\n4 U \xe0\x80\xaf overlong\n", "line 2: not UTF-8"},
      {"version 1.05\n4 U bell \x07\n", "line 2: character U+0007 is not in the OEM code page 850"},
      {"version 1.05\n5 Q a \\q\n", "line 2: unknown escape \\q"},
      {"version 1.05\n5 Q a \\\n", "line 2: a lone \\ ends the text (write \\\\)"},
      {"version 1.05\nfive text\n", "line 2: expected a message number from 0 to 0xFFFF, found \"five\""},
      {"version 1.05\n0x10000 text\n",
       "line 2: expected a message number from 0 to 0xFFFF, found \"0x10000\""},
      {"version 1.5\n", "line 1: the version is written as major.minor with two digits, such as 1.05"},
      {"version 1.05\nversion 1.06\n", "line 2: a second version line"},
      {"version 1.05\n1 text\n",
       "line 2: expected a name in capitals (A-Z, 0-9, _) after the number, found \"text\""},
      {"version 1.05\n1\n", "line 2: expected a name in capitals (A-Z, 0-9, _) after the number, found \"\""},
      {"version 1.05\n1 _A a\n",
       "line 2: expected a name in capitals (A-Z, 0-9, _) after the number, found \"_A\""},
      {"version 1.05\n1 A a\n2 A b\n", "line 3: the name A is already given to message 1"},
      {"1 ONE text\n", "line 1: no version line"},
      {"version 1.05\n70 ADDRESS %s %s %s %s\n",
       "line 2: message 70 may only hold the insertions \"dddd\" (s text, c character, d number) in that "
       "order; "
       "write %% for a percent sign"},
      {"version 1.05\n31 FULL 100%\n",
       "line 2: message 31 may only hold the insertions \"\" (s text, c character, d number) in that order; "
       "write %% for a percent sign"},
  };
  for (const Case& t : cases) {
    MessageFileContents c;
    std::string error;
    EXPECT_EQ(ParseMessageSource(t.source, &c, &error), 0) << t.source;
    // The whole message is compared, so rewording an error in the parser means changing its case
    // here too.
    EXPECT_EQ(error, t.error) << t.source;
  }
}

TEST(MessageSource, TheLongestTextFits) {
  MessageFileContents c;
  std::string error;
  // 253 letters and an e acute take 255 bytes in UTF-8 but 254 in code page 850, which shows that
  // the limit applies to the encoded text.
  ASSERT_EQ(ParseMessageSource("version 1.05\n1 LONG " + std::string(253, 'x') + "\xc3\xa9\n", &c, &error), 1)
      << error;
  EXPECT_EQ(c.own[1].size(), 254u);
}

TEST(MessageSource, NamesBecomeConstantsOfTheHeader) {
  MessageFileContents c;
  std::string error;
  std::vector<MessageName> names;
  // The numbers are out of order on purpose: the header must keep the source order, 39, 0x80A4, 7,
  // and not sort them.
  ASSERT_EQ(ParseMessageSource("version 1.05\n39 DB_CANNOT_BE_MADE x\n0x80A4 CANCEL\n7 A1_B2 y\n", &c, &error,
                               &names),
            1)
      << error;
  EXPECT_EQ(MessageIdsHeader(names),
            "// Made by msgc from messages/messages.txt: the number of every message,\n"
            "// by the name its entry gives.\n"
            "#pragma once\n\n"
            "enum MessageId : unsigned {\n"
            "  kMsgDbCannotBeMade = 39,\n"
            "  kMsgCancel = 0x80A4,\n"
            "  kMsgA1B2 = 7,\n"
            "};\n");
  // CANCEL has a number and a name but no text, so its slot, 0x80A4 - 0x8000 = 0xA4, exists and is
  // empty.
  EXPECT_EQ(c.shared[0xA4], "");
}

}  // namespace
