// The key table generator and the scrambled reads and writes.
#include "repair/scramble.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "repair/repair_db_testing.h"

namespace {

// The loop covers all 65536 values that the cast to uint16_t can give, so no seed is left to
// chance.
TEST(ScrambleTable, NoSeedGivesAConstantOrShortCycledTable) {
  for (uint32_t seed = 0; seed < 65536; ++seed) {
    encryption_checksum = uint16_t(seed);
    InitDecr();
    // Both flags start true and one mismatch clears them for good. The second loop starts at 2
    // because it looks back two entries. A constant table would also trip period2; the separate
    // period1 tells the two failures apart.
    bool period1 = true, period2 = true;
    for (int i = 1; i < 256; ++i) period1 = period1 && decr_table[i] == decr_table[0];
    for (int i = 2; i < 256; ++i) period2 = period2 && decr_table[i] == decr_table[i - 2];
    ASSERT_FALSE(period1) << "seed " << seed;
    ASSERT_FALSE(period2) << "seed " << seed;
  }
  // The seed and the table are globals that outlive the test, so they are reset for the tests that
  // follow.
  ResetScrambleForTests();
}

TEST(ScrambleTable, DifferentSeedsGiveDifferentTablesAndTheSameSeedTheSame) {
  encryption_checksum = 1234;
  InitDecr();
  // The length is given because a table entry may be 0, which would end a C string early. The copy
  // is needed because the next InitDecr writes over decr_table.
  std::string a(reinterpret_cast<char*>(decr_table), 256);
  encryption_checksum = 1235;
  InitDecr();
  std::string b(reinterpret_cast<char*>(decr_table), 256);
  // Going back to 1234 after 1235 shows that the table depends on the seed alone and not on what
  // the call before left in it.
  encryption_checksum = 1234;
  InitDecr();
  std::string c(reinterpret_cast<char*>(decr_table), 256);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  ResetScrambleForTests();
}

class ScrambledIo : public RepairDbScene {
 protected:
  // Writes data at each offset of a fresh file and answers the stored bytes.
  std::string StoreAt(const std::string& data, long offset) {
    std::string path = dir.Native("s.bin");
    // Mode "wb+" empties the file, so bytes of an earlier call with a larger offset cannot stay
    // behind.
    std::FILE* f = std::fopen(path.c_str(), "wb+");
    // The padding goes through plain fwrite: it only moves the file position to offset, where
    // MY_fwrite then starts.
    std::string pad(size_t(offset), 'x');
    std::fwrite(pad.data(), 1, pad.size(), f);
    std::string buf = data;
    EXPECT_EQ(MY_fwrite(&buf[0], 1, unsigned(buf.size()), f), buf.size());
    EXPECT_EQ(buf, data) << "the caller's buffer is given back";
    // Closing flushes the stream, so the bytes are on disk before dir.Read opens the file by name.
    std::fclose(f);
    return dir.Read("s.bin").substr(size_t(offset));
  }
};

TEST_F(ScrambledIo, WriteThenReadAtTheSameOffsetGivesTheData) {
  encryption_checksum = 0xBEEF;
  InitDecr();
  const std::string data = "the quick brown fox jumps over the lazy dog, twice over";
  std::string stored = StoreAt(data, 42);
  EXPECT_NE(stored, data);
  std::FILE* f = std::fopen(dir.Native("s.bin").c_str(), "rb");
  // The read has to start at the offset of the write, as the key entry follows from the file
  // position and not from the place in the buffer.
  std::fseek(f, 42, SEEK_SET);
  std::string back(data.size(), '\0');
  EXPECT_EQ(MY_fread(&back[0], 1, unsigned(back.size()), f), back.size());
  EXPECT_EQ(back, data);
  // Whole items only, and only the bytes read are touched.
  std::fseek(f, 42, SEEK_SET);
  char items[8] = {0};
  // The result counts items and not bytes: two items of 4 bytes give 2.
  EXPECT_EQ(MY_fread(items, 4, 2, f), 2u);
  EXPECT_EQ(std::string(items, 8), data.substr(0, 8));
  std::fclose(f);
}

TEST_F(ScrambledIo, KeyRepeatsEvery256Offsets) {
  encryption_checksum = 77;
  InitDecr();
  const std::string data(64, 'A');
  // The byte at offset p is stored XORed with entry p mod 256.
  const std::string at298 = StoreAt(data, 298);
  for (size_t i = 0; i < data.size(); ++i)
    EXPECT_EQ((unsigned char)at298[i], (unsigned char)('A' ^ decr_table[(298 + i) % 256])) << i;
  // 298 - 256 = 42, so both stretches begin at entry 42 and the same data is stored alike.
  EXPECT_EQ(StoreAt(data, 42), at298);
  std::string at43 = StoreAt(data, 43), at42 = StoreAt(data, 42);
  // Equal data at neighbouring offsets is stored alike exactly where
  // neighbouring key entries agree.
  for (size_t i = 0; i < data.size(); ++i)
    EXPECT_EQ(at42[i] == at43[i], decr_table[(43 + i) & 0xFF] == decr_table[(42 + i) & 0xFF]);
  // The loop above would also hold if entries 42 to 106 were all equal; this line asks for at
  // least one difference.
  EXPECT_NE(at42, at43);
}

// Each byte takes the entry of its own offset, also where a stretch runs
// past the end of the table and starts again at entry 0.
TEST_F(ScrambledIo, EveryByteTakesTheEntryOfItsOffsetAcrossTheTableEnd) {
  encryption_checksum = 0x1234;
  InitDecr();
  // From offset 250 the sixth byte takes entry 255 and the seventh entry 0. From 0xFFFFFFF0 the
  // 32-bit offset itself wraps to 0 after 16 bytes; as 256 divides 2^32, the entries still go on
  // in order.
  for (uint32_t offset : {0u, 1u, 7u, 248u, 249u, 250u, 255u, 256u, 511u, 0xFFFFFFF0u}) {
    // Length 0 must change nothing, 7, 8 and 9 lie around an eight-byte step, and 300 runs through
    // the whole table and on.
    for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 17u, 300u}) {
      std::string data(n, '\0');
      // 37 is odd, so 256 bytes in a row all differ, and a byte taken from a wrong place shows up.
      // For example, i = 7 gives 264, stored as 8.
      for (uint32_t i = 0; i < n; ++i) data[i] = char(i * 37 + 5);
      std::string got = data;
      ScrambleBytes(reinterpret_cast<unsigned char*>(&got[0]), n, offset);
      for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ((unsigned char)got[i], (unsigned char)(data[i] ^ decr_table[(offset + i) & 0xFF]))
            << "offset " << offset << " length " << n << " byte " << i;
    }
  }
  // The same rule through the file: byte 6 lies at offset 256 and takes entry 0.
  const std::string data(40, 'Z');
  const std::string at250 = StoreAt(data, 250);
  for (size_t i = 0; i < data.size(); ++i)
    EXPECT_EQ((unsigned char)at250[i], (unsigned char)('Z' ^ decr_table[(250 + i) % 256])) << i;
}

TEST_F(ScrambledIo, DifferentSeedsStoreTheSameDataDifferently) {
  // Zero bytes XORed with the key give the key itself, so the two stored texts are entries 42 to
  // 141 of each table.
  const std::string data(100, '\0');
  encryption_checksum = 1;
  InitDecr();
  std::string one = StoreAt(data, 42);
  encryption_checksum = 2;
  InitDecr();
  EXPECT_NE(StoreAt(data, 42), one);
}

TEST_F(ScrambledIo, AFailedWriteStillGivesTheBufferBack) {
  encryption_checksum = 5;
  InitDecr();
  std::FILE* f = std::fopen(dir.Native("s.bin").c_str(), "wb");
  // Fifteen letters and the terminator fill the 16 bytes, so the string comparison below also
  // needs the terminator restored.
  char buf[16] = "abcdefghijklmno";
  FaultFailNth(FAULT_WRITE, 1);
  EXPECT_EQ(MY_fwrite(buf, 1, 16, f), 0u);
  EXPECT_STREQ(buf, "abcdefghijklmno");
  std::fclose(f);
}

}  // namespace
