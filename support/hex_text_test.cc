#include "support/hex_text.h"

#include <gtest/gtest.h>

TEST(HexText, TwoLowerCaseDigitsAByte) {
  EXPECT_EQ(HexText(std::string("\x00\x0f\x10\xab\xff", 5)), "000f10abff");
  EXPECT_EQ(HexText(""), "");
}
