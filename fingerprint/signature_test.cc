/*
 * Checks MakeCRC, SearchFile and the DES key setup against hand-worked values, a bytewise model of
 * the checksum and direct calls to des. The fixture resets the process-wide flags and signature
 * state around each test, so a test sets the key and mode first, then either fills Buffer and
 * calls MakeCRC or writes a scratch file and runs SearchFile. Sign and SignChunk give the file and
 * the in-memory route to the same signature, and comparing them shows which bytes a file reading
 * takes. DES tests must also call initializearrays after each key change, since the other modes
 * follow Password directly but DES works from the prepared keybuffer.
 */
#include "fingerprint/signature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/flags.h"
#include "config/run_settings.h"
#include "platform/file.h"
#include "tests/support/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace {

// Gives every test the same start: checksum mode, step 5 and turbo on. A test that says nothing
// about mode, step or turbo relies on these values.
class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigForTests();
    ResetSignatureForTests();
    flags.signature_mode = SIGN_CHECKSUM;
    flags.sample_step = 5;
    flags.turbo = 1;
  }
  // The flags, key and signature state are globals that outlive the fixture, so they are cleared
  // here too and do not leak into other tests of the process.
  void TearDown() override {
    ResetSignatureForTests();
    ResetConfigForTests();
  }

  // Clears the whole buffer first, so no characters of a longer earlier key remain behind the new
  // terminator. The text must fit Password with its zero. It does not rebuild the DES key.
  static void SetPassword(const char* text) {
    std::memset(Password, 0, sizeof Password);
    std::strcpy(Password, text);
  }
  // Buffer filled with `fill`, and crc and PassIndex cleared.
  static void Fill(unsigned char fill) {
    std::memset(Buffer, fill, sizeof Buffer);
    crc = 0;
    PassIndex = 0;
  }
  // Leaves clearing crc and PassIndex to SearchFile, unlike SignChunk, which clears them through
  // Fill. Each call overwrites the same scratch file.
  uint32_t Sign(const std::string& bytes) {
    dir_.Write("f.bin", bytes);
    W32FileReadOnly file(dir_.Native("f.bin").c_str(), -1);
    EXPECT_EQ(1, SearchFile(file));
    return crc;
  }
  // The signature of `bytes` signed as one chunk in Buffer.
  static uint32_t SignChunk(const std::string& bytes) {
    Fill(0);
    // There is no bounds check: bytes may hold at most SIGNATURE_BUFFER_SIZE characters.
    std::memcpy(Buffer, bytes.data(), bytes.size());
    // Uses the step from flags, as a file signature does, so that the result can be compared with
    // that of Sign.
    MakeCRC(static_cast<unsigned short>(bytes.size()), flags.sample_step);
    return crc;
  }
  static std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, 0);
    // Without the i >> 8 term the pattern would repeat every 256 bytes, and a chunk read from the
    // wrong place could give the right signature. With it, bytes 8192 apart differ by 32 modulo
    // 256.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
  }

  ScratchDir dir_;
};

// The mode-3 fold: the low 16 bits of each cipher byte shifted by 3 per byte.
uint32_t Fold(uint64_t c) {
  uint32_t sum = 0;
  // The 16-bit cut comes after the shift, so later bytes lose their high bits: byte 5, shifted by
  // 15, keeps only its lowest bit (0x03 gives 0x8000), and bytes 6 and 7, shifted by 18 and 21,
  // add nothing.
  for (int j = 0; j < 8; ++j) sum += ((uint32_t(c >> (56 - 8 * j)) & 0xFF) << (3 * j)) & 0xFFFF;
  return sum;
}

// Bytes at 0, 5, 10, 15 are 1, 2, 3, 4; every other byte would show if taken.
void FillStepFiveExample() {
  std::memset(Buffer, 0xFF, sizeof Buffer);
  Buffer[0] = 1;
  Buffer[5] = 2;
  Buffer[10] = 3;
  Buffer[15] = 4;
  crc = 0;
  PassIndex = 0;
}

TEST_F(SignatureTest, StepFiveLengthTwentyTakesPositionsZeroFiveTenFifteen) {
  SetPassword("AB");
  struct Case {
    int mode;
    // The sum mode adds the byte, then XORs the key: (0+1)^0x41 = 0x40, (0x40+2)^0x42 = 0,
    // (0+3)^0x41 = 0x42, (0x42+4)^0x42 = 4. The checksum rotates first and goes through 0x40, 0xC0
    // and 0x1C2 to 0x3C2, which is 962.
    uint32_t expected;
  } cases[] = {{SIGN_WHOLE_SUM, 4}, {SIGN_CHECKSUM, 962}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    flags.signature_mode = c.mode;
    FillStepFiveExample();
    MakeCRC(20, 5);
    EXPECT_EQ(c.expected, crc);
    EXPECT_EQ(0, PassIndex);  // four key bytes of a two-character key
  }
}

TEST_F(SignatureTest, KeyStreamCarriesOverBetweenCalls) {
  SetPassword("ABC");
  flags.signature_mode = SIGN_WHOLE_SUM;
  Fill(0);
  MakeCRC(2, 1);  // keys 'A', 'B'
  EXPECT_EQ(2, PassIndex);
  MakeCRC(1, 1);  // key 'C', then back to the start
  EXPECT_EQ(0, PassIndex);
  // With zero data only the key characters are left, XORed in order. A key index that restarted at
  // the second call would use 'A' again in place of 'C'.
  EXPECT_EQ(uint32_t((('A' ^ 0) + 0) ^ 'B') ^ 'C', crc);
}

TEST_F(SignatureTest, EmptyKeyAddsNothing) {
  SetPassword("");
  flags.signature_mode = SIGN_WHOLE_SUM;
  FillStepFiveExample();
  MakeCRC(20, 5);
  EXPECT_EQ(1u + 2 + 3 + 4, crc);
  EXPECT_EQ(0, PassIndex);
}

TEST_F(SignatureTest, ChecksumRotatesTheLow24Bits) {
  SetPassword("");
  Fill(0);
  // Shifting gives 0x1000002; the 24-bit mask leaves 2, and the old bit 23 returns as 1, making 3.
  // Key and data are zero, so only the rotation shows.
  crc = 0x800001;  // bit 23 comes round to bit 0
  MakeCRC(1, 1);
  EXPECT_EQ(0x000003u, crc);
  Fill(0xFF);
  for (int i = 0; i < 100; ++i) MakeCRC(8192, 1);
  EXPECT_EQ(0u, crc & 0xFF000000u);
}

TEST_F(SignatureTest, DesStepFiveLengthTwentyIsOneBlock) {
  SetPassword("XABCDEFGHIJKLMNOP");
  flags.signature_mode = SIGN_DES;
  initializearrays();
  std::memset(Buffer, 0xEE, sizeof Buffer);
  const unsigned char taken[] = {0x11, 0x22, 0x33, 0x44};
  // Block bytes lie step + 1 = 6 apart. The next would be at 24, past length 20, so the other half
  // of the block is zeros and the 0xEE filling must not appear.
  Buffer[0] = taken[0];
  Buffer[6] = taken[1];
  Buffer[12] = taken[2];
  Buffer[18] = taken[3];
  crc = 0;
  MakeCRC(20, 5);
  uint64_t c = 0;
  // The chaining value starts equal to the key, so the first block is XORed with keybuffer before
  // it is encrypted under that same key.
  des(0x1122334400000000ull ^ keybuffer, keybuffer, &c, 1);
  EXPECT_EQ(Fold(c), crc);
  EXPECT_EQ(c, initvec);
}

TEST_F(SignatureTest, DesStepOneLengthSixteenIsTwoChainedBlocks) {
  SetPassword("XABCDEFGHIJKLMNOP");
  flags.signature_mode = SIGN_DES;
  initializearrays();
  std::memset(Buffer, 0xEE, sizeof Buffer);
  for (int i = 0; i < 16; ++i) Buffer[i] = static_cast<unsigned char>(i + 1);
  crc = 0;
  MakeCRC(16, 1);
  // Bytes 0, 2, ..., 14 (values 1, 3, ..., 15), then 8, 10, 12, 14 and zeros.
  uint64_t c1 = 0, c2 = 0;
  des(0x01030507090B0D0Full ^ keybuffer, keybuffer, &c1, 1);
  // The second block starts at byte 8 and not at 16, so bytes 8, 10, 12 and 14 count in both
  // blocks. It is chained to the first cipher block, and the two folds are added without another
  // 16-bit cut.
  des(0x090B0D0F00000000ull ^ c1, keybuffer, &c2, 1);
  EXPECT_EQ(Fold(c1) + Fold(c2), crc);
}

TEST_F(SignatureTest, DesKeyUsesCharactersOneToSixteen) {
  SetPassword("ABCDEFGHIJKLMNOP");  // character 16 is the terminating zero
  initializearrays();
  // Each character gives its low four bits, the first one the highest digit: 'B' (0x42) gives 2,
  // 'J' (0x4A) gives A, 'P' (0x50) gives 0, and the terminator gives the last 0.
  EXPECT_EQ(0x23456789ABCDEF00ull, keybuffer);
  EXPECT_EQ(keybuffer, initvec);
  // What an earlier, longer text left behind the zero does not count.
  std::memset(Password, 'Z', sizeof Password - 1);
  // Copies 11 bytes so that the terminator lands at index 10. The 'Z' (0x5A) characters after it
  // would put A digits in the key if the scan went on past the zero.
  std::memcpy(Password, "ABCDEFGHIJ", 11);
  initializearrays();
  EXPECT_EQ(0x23456789A0000000ull, keybuffer);
}

TEST_F(SignatureTest, DesFirstKeyCharacterDoesNotCount) {
  flags.signature_mode = SIGN_DES;
  const std::string data = Pattern(3000, 1);
  SetPassword("XABCDEFGHIJKLMNOP");
  initializearrays();
  const uint32_t first = Sign(data);
  SetPassword("YABCDEFGHIJKLMNOP");
  initializearrays();
  EXPECT_EQ(first, Sign(data));
  // Character 1 changes from 'A' to 'B', so the first key digit goes from 1 to 2 and the signature
  // must change.
  SetPassword("XBBCDEFGHIJKLMNOP");
  initializearrays();
  EXPECT_NE(first, Sign(data));
}

TEST_F(SignatureTest, DesChainRestartsAtEveryCall) {
  SetPassword("XABCDEFGHIJKLMNOP");
  flags.signature_mode = SIGN_DES;
  initializearrays();
  Fill(0x5A);
  MakeCRC(100, 3);
  const uint32_t once = crc;
  MakeCRC(100, 3);
  // Both calls see the same bytes and the same starting chain value, so they add equal amounts to
  // crc. A chain carried over from the first call would make the second amount differ.
  EXPECT_EQ(2 * once, crc);
}

TEST_F(SignatureTest, UnsampledBytesDoNotCount) {
  SetPassword("SECRETKEYSECRETKEY");
  initializearrays();
  const int modes[] = {SIGN_WHOLE_SUM, SIGN_CHECKSUM, SIGN_DES};
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    flags.signature_mode = mode;
    std::string data = Pattern(4000, 2);
    const uint32_t base = SignChunk(data);
    std::string other = data;
    other[7] = char(other[7] ^ 0x5A);  // step 5: not sampled; DES: not in a block
    EXPECT_EQ(base, SignChunk(other));
    other = data;
    other[30] = char(other[30] ^ 0x5A);  // position 6 of step 5, and of DES block 0
    EXPECT_NE(base, SignChunk(other));
  }
}

TEST_F(SignatureTest, EmptyFile) {
  SetPassword("ABCDEFGH");
  initializearrays();
  const int modes[] = {SIGN_WHOLE_SUM, SIGN_CHECKSUM, SIGN_DES};
  for (int mode : modes) {
    flags.signature_mode = mode;
    // A leftover value shows that SearchFile clears crc itself, even when there is no byte to
    // fold.
    crc = 99;
    EXPECT_EQ(0u, Sign("")) << mode;
  }
  flags.signature_mode = SIGN_SIZES;
  // With size 0 only the key's share remains, 0x04 ^ 0x18 = 0x1C.
  EXPECT_EQ(uint32_t(0x04 ^ 0x18), Sign(""));
}

TEST_F(SignatureTest, SizeModeMixesTheSizeWithEightKeyCharacters) {
  SetPassword("ABCDEFGHIJKL");  // characters 8 and on do not count
  flags.signature_mode = SIGN_SIZES;
  // 1000 is 0x3E8, and 0x3E8 ^ 0x1C = 0x3F4 = 1012. The second file has other contents but the
  // same size and the same first eight characters, so its signature is equal.
  EXPECT_EQ(1012u, Sign(std::string(1000, 'x')));
  SetPassword("ABCDEFGHZZZZ");
  EXPECT_EQ(1012u, Sign(std::string(1000, 'y')));
}

TEST_F(SignatureTest, TurboSignsHeadAndTailOfAnEightThousandOneHundredNinetyThreeByteFile) {
  SetPassword("PASSWORD");
  flags.sample_step = 1;
  const std::string data = Pattern(8193, 3);
  const uint32_t whole = Sign(data);
  // The head is bytes 0 to 4095 and the tail starts at 8193 - 4096 = 4097, so just byte 4096 falls
  // between them. Step 1 makes every byte that is read count.
  EXPECT_EQ(whole, SignChunk(data.substr(0, 4096) + data.substr(4097)));
  std::string other = data;
  other[4096] = char(other[4096] ^ 1);  // never read
  EXPECT_EQ(whole, Sign(other));
  other = data;
  other[4097] = char(other[4097] ^ 1);
  EXPECT_NE(whole, Sign(other));
}

TEST_F(SignatureTest, TurboFileOfAtMostOneChunkIsReadOnce) {
  SetPassword("PASSWORD");
  const std::string data = Pattern(8192, 4);
  EXPECT_EQ(SignChunk(data), Sign(data));
}

TEST_F(SignatureTest, WithoutTurboEveryChunkRestartsTheGrid) {
  // At step 5 a full chunk takes 1639 bytes, and 1639 = 9 * 182 + 1, so the second chunk starts at
  // key character 1. Restarting the key at each chunk would therefore show.
  SetPassword("PASSWORD1");  // 9 characters: the key stream does not line up with chunks
  flags.turbo = 0;
  const std::string data = Pattern(8192 * 2 + 100, 5);
  const int modes[] = {SIGN_WHOLE_SUM, SIGN_CHECKSUM, SIGN_DES};
  initializearrays();
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    flags.signature_mode = mode;
    // Chunk by chunk with crc and PassIndex carried on.
    crc = 0;
    PassIndex = 0;
    for (size_t off = 0; off < data.size(); off += 8192) {
      const std::string chunk = data.substr(off, 8192);
      std::memcpy(Buffer, chunk.data(), chunk.size());
      MakeCRC(static_cast<unsigned short>(chunk.size()), 5);
    }
    const uint32_t expected = crc;
    EXPECT_EQ(expected, Sign(data));
    // Byte 8195 is on a continuous step-5 grid but 3 bytes into chunk 2.
    std::string other = data;
    other[8195] = char(other[8195] ^ 0x40);
    EXPECT_EQ(expected, Sign(other));
    other = data;
    // Offset 8192 is the first byte of chunk 2 and is always sampled there, though 8192 is no
    // multiple of 5.
    other[8192] = char(other[8192] ^ 0x40);
    EXPECT_NE(expected, Sign(other));
  }
}

TEST_F(SignatureTest, WithoutTurboAnExactChunkAddsNothingMore) {
  SetPassword("PASSWORD");
  flags.turbo = 0;
  const std::string data = Pattern(8192, 6);
  // A further fold after the full chunk would rotate crc once more and make the two values differ.
  EXPECT_EQ(SignChunk(data), Sign(data));
}

TEST_F(SignatureTest, FailedOpenOrShortHeadAndTailReadFails) {
  W32FileReadOnly missing(dir_.Native("missing.bin").c_str(), -1);
  crc = 7;
  EXPECT_EQ(0, SearchFile(missing));
  EXPECT_EQ(7u, crc);
  // The listed size is larger than what is on disk (the file shrank).
  dir_.Write("short.bin", Pattern(9000, 7));
  // Turbo is chosen by the listed size. The tail of a 20000-byte file would start at 15904, beyond
  // the 9000 bytes on disk.
  W32FileReadOnly shrunk(dir_.Native("short.bin").c_str(), 20000);
  EXPECT_EQ(0, SearchFile(shrunk));
  shrunk.Close();  // a file open for reading cannot be rewritten on Windows
  W32FileReadOnly tiny(dir_.Native("short.bin").c_str(), 9000);
  dir_.Write("short.bin", Pattern(3000, 7));
  EXPECT_EQ(0, SearchFile(tiny));
}

TEST_F(SignatureTest, UnknownModeReportsAndLeavesTheSignatureAlone) {
  flags.signature_mode = 7;
  Fill(0x33);
  crc = 1234;
  ::testing::internal::CaptureStdout();
  MakeCRC(512, 1);
  EXPECT_EQ("Error default case in MakeCRC\n", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(1234u, crc);
  ::testing::internal::CaptureStdout();
  // SearchFile clears crc before folding, so the result here is 0 and not the 1234 kept by the
  // direct call. The 100 bytes are one chunk, hence one message.
  EXPECT_EQ(0u, Sign(Pattern(100, 8)));
  EXPECT_EQ("Error default case in MakeCRC\n", ::testing::internal::GetCapturedStdout());
}

TEST_F(SignatureTest, DamagedStepAndLengthStayInBounds) {
  SetPassword("PASSWORD");
  Fill(0x21);
  MakeCRC(300, 0);  // a step of 0 counts as 1
  const uint32_t step0 = crc;
  Fill(0x21);
  MakeCRC(300, 1);
  EXPECT_EQ(crc, step0);
  Fill(0x21);
  MakeCRC(65535, 1);  // cut to Buffer
  const uint32_t cut = crc;
  Fill(0x21);
  MakeCRC(8192, 1);
  EXPECT_EQ(cut, crc);
}

TEST_F(SignatureTest, SectorConventionIsStepOneOverFiveHundredTwelveBytes) {
  SetPassword("PASSWORD");
  Fill(0);
  Buffer[511] = 1;
  MakeCRC(512, 1);
  const uint32_t with_last = crc;
  Fill(0);
  MakeCRC(512, 1);
  EXPECT_NE(with_last, crc);
  Fill(0);
  Buffer[512] = 1;  // beyond the sector
  MakeCRC(512, 1);
  // The last byte is XORed in after the final rotation, so its value 1 flips bit 0 alone.
  EXPECT_EQ(with_last ^ 1u, crc);
}

TEST_F(SignatureTest, LongWorkLetsTheWindowRun) {
  SetPassword("PASSWORD");
  RecordingUi ui;
  Fill(0);
  MakeCRC(512, 1);
  EXPECT_EQ(1, ui.pumps);
  ui.pumps = 0;
  Sign(Pattern(20000, 9));  // turbo: one yield before reading, one in MakeCRC
  EXPECT_EQ(2, ui.pumps);
  ui.pumps = 0;
  flags.turbo = 0;
  // The chunks are 8192, 8192 and 3616 bytes long, with one yield for the read and one in MakeCRC
  // for each.
  Sign(Pattern(20000, 9));  // three chunks, each read and folded
  EXPECT_EQ(6, ui.pumps);
}

// The mode-2 rule one byte at a time, as the definition states it: crc
// rotated left by one within 24 bits, then XOR the byte and the next key
// character. MakeCRC folds many bytes at once and must agree bit for bit.
struct PlainChecksum {
  uint32_t crc;
  unsigned short index;
  void Fold(const unsigned char* buf, unsigned length, unsigned step, const char* key, unsigned key_length) {
    for (unsigned p = 0; p < length; p += step) {
      unsigned char k = 0;
      if (key_length > 0) {
        // The index may come in beyond the key, left by a longer one or set by a test. It then
        // restarts at 0 before a character is taken.
        if (index >= key_length) index = 0;
        k = static_cast<unsigned char>(key[index]);
        if (++index >= key_length) index = 0;
      } else {
        index = 0;
      }
      crc = (((crc << 1) & 0xFFFFFFu) | ((crc >> 23) & 1u)) ^ buf[p] ^ k;
    }
  }
};

TEST_F(SignatureTest, ChecksumEqualsTheBytewiseRuleForEveryStepLengthAndKeyPosition) {
  std::mt19937 random(20240611);
  std::vector<std::string> keys = {"",
                                   "K",
                                   "PASSWORD",
                                   std::string(23, 'Q'),
                                   "ABCDEFGHIJKLMNOPQRSTUVWX",
                                   "ABCDEFGHIJKLMNOPQRSTUVWXY",
                                   std::string(127, 'Z')};
  for (std::string& key : keys) {
    for (char& c : key) c = char('A' + random() % 26);
  }
  // Added after the loop that randomizes the letters, so it stays all 'M'. Its length must then
  // come from the buffer size, as there is no zero to stop at.
  keys.push_back(std::string(PASSWORD_BUFFER, 'M'));  // fills the buffer: no terminator
  const unsigned steps[] = {1, 2, 3, 5, 7, 9, 16, 17, 24, 25, 48, 1000, 65535};
  // A 24-bit rotation comes full circle after 24 bytes, so many lengths sit on or next to
  // multiples of 24, where folding in groups would go wrong at the edges.
  const unsigned lengths[] = {1, 2, 23, 24, 25, 47, 48, 95, 96, 97, 191, 192, 193, 512, 4096, 8191, 8192};
  for (const std::string& key : keys) {
    std::memcpy(Password, key.data(), key.size());
    if (key.size() < PASSWORD_BUFFER) Password[key.size()] = 0;
    const unsigned key_length = static_cast<unsigned>(key.size());
    // Covers the first, second and last key characters, the position just past the key, and 300,
    // which is far past the generated keys.
    const unsigned short starts[] = {0, 1, static_cast<unsigned short>(key_length ? key_length - 1 : 0),
                                     static_cast<unsigned short>(key_length), 300};
    for (unsigned step : steps) {
      for (unsigned length : lengths) {
        for (unsigned short start : starts) {
          for (unsigned char& b : Buffer) b = static_cast<unsigned char>(random());
          const uint32_t start_crc = static_cast<uint32_t>(random());  // high bits too
          PlainChecksum plain{start_crc, start};
          plain.Fold(Buffer, length, step, key.data(), key_length);
          crc = start_crc;
          PassIndex = start;
          MakeCRC(static_cast<unsigned short>(length), static_cast<unsigned short>(step));
          ASSERT_EQ(plain.crc, crc) << "key " << key_length << " step " << step << " length " << length
                                    << " start " << start;
          ASSERT_EQ(plain.index, PassIndex)
              << "key " << key_length << " step " << step << " length " << length << " start " << start;
        }
      }
    }
  }
}

TEST_F(SignatureTest, ChecksumChunksCarryTheStateAndFollowAChangedKey) {
  std::mt19937 random(7);
  PlainChecksum plain{0, 0};
  for (int chunk = 0; chunk < 40; ++chunk) {
    // The key text changes now and then, once keeping its length.
    if (chunk % 10 == 0) SetPassword(chunk == 20 ? "KEYTWOXY" : chunk == 10 ? "KEYONEXY" : "SOMEOTHERKEY12");
    const unsigned length = 1 + random() % SIGNATURE_BUFFER_SIZE;
    const unsigned step = 1 + random() % 9;
    for (unsigned char& b : Buffer) b = static_cast<unsigned char>(random());
    // The model is never reset between chunks, so an error in the carried crc or index shows at
    // the chunk where it arises.
    plain.Fold(Buffer, length, step, Password, static_cast<unsigned>(std::strlen(Password)));
    MakeCRC(static_cast<unsigned short>(length), static_cast<unsigned short>(step));
    ASSERT_EQ(plain.crc, crc) << "chunk " << chunk;
    ASSERT_EQ(plain.index, PassIndex) << "chunk " << chunk;
  }
}

}  // namespace
