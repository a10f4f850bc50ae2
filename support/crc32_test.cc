#include "support/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc32, KnownValuesWholeAndInPieces) {
  const unsigned char* check = reinterpret_cast<const unsigned char*>("123456789");
  EXPECT_EQ(Crc32Update(0, check, 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(Crc32Update(0, check, 4), check + 4, 5), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, check, 0), 0u);
  const unsigned char zeros[32] = {0};
  EXPECT_EQ(Crc32Update(0, zeros, 32), 0x190A55ADu);
}
