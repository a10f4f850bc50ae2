// The create run reads a COM or EXE file once for its signature and its
// repair checksum together; the two must come out as the signature procedure
// and the repair checksum give them one after the other.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "config/flags.h"
#include "config/run_settings.h"
#include "fingerprint/signature.h"
#include "platform/file.h"
#include "repair/file_repair.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Sums {
  int answer = 0;
  uint32_t crc = 0;
  unsigned short index = 0;
  int checksum_ok = 0;
  uint32_t checksum = 0;
  std::string whole;  // the bytes the combined reading handed on
  bool has_whole = false;
  bool operator==(const Sums& o) const {
    return answer == o.answer && crc == o.crc && index == o.index && checksum_ok == o.checksum_ok &&
           (!checksum_ok || checksum == o.checksum);
  }
};

std::ostream& operator<<(std::ostream& out, const Sums& s) {
  return out << "answer " << s.answer << " crc " << s.crc << " index " << s.index << " checksum_ok "
             << s.checksum_ok << " checksum " << s.checksum;
}

class SignatureWithChecksumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigForTests();
    ResetSignatureForTests();
    std::strcpy(Password, "TWENTYFIVECHARACTERSOFKEY");
    flags.sample_step = 5;
    flags.turbo = 1;
    flags.signature_mode = SIGN_CHECKSUM;
  }
  void TearDown() override {
    ResetSignatureForTests();
    ResetConfigForTests();
  }

  // The two procedures one after the other, on a file object of its own.
  static Sums Separately(const std::string& native, long size) {
    W32FileReadOnly file(native.c_str(), size);
    Sums s;
    crc = 0x5A5A5A;  // what a previous file left
    s.answer = SearchFile(file);
    if (s.answer) s.checksum_ok = RepairChecksum(file, &s.checksum);
    s.crc = crc;
    s.index = PassIndex;
    return s;
  }
  static Sums Together(const std::string& native, long size) {
    W32FileReadOnly file(native.c_str(), size);
    Sums s;
    crc = 0x5A5A5A;
    const unsigned char* whole = reinterpret_cast<const unsigned char*>("not set");
    unsigned long whole_size = 0;
    s.answer = SearchFileWithChecksum(file, &s.checksum, &s.checksum_ok, &whole, &whole_size);
    s.has_whole = whole != nullptr;
    if (whole) s.whole.assign(reinterpret_cast<const char*>(whole), whole_size);
    s.crc = crc;
    s.index = PassIndex;
    return s;
  }

  ScratchDir dir_;
};

TEST_F(SignatureWithChecksumTest, EverySizeModeStepAndTurboAgreesWithTwoReadings) {
  std::mt19937 random(11);
  // Around the chunk, the head-and-tail halves, a tail that begins in the
  // chunk before the last, and around the many chunks read at a time
  // (262144 bytes) with a tail that begins in the reading before the last.
  const unsigned long sizes[] = {0,      1,      4095,   4096,   4097,   8191,   8192,
                                 8193,   12287,  12288,  12289,  16383,  16384,  16385,
                                 20479,  20480,  24576,  24577,  100000, 262143, 262144,
                                 262145, 262244, 266239, 266240, 266241, 528384, 600000};
  for (unsigned long size : sizes) {
    std::string bytes(size, 0);
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string rel = "F" + std::to_string(size) + ".EXE";
    dir_.Write(rel, bytes);
    const std::string native = dir_.Native(rel);
    for (int32_t mode : {SIGN_SIZES, SIGN_WHOLE_SUM, SIGN_CHECKSUM, SIGN_DES}) {
      for (int32_t turbo : {0, 1}) {
        for (uint16_t step : {1, 5, 9}) {
          flags.signature_mode = mode;
          flags.turbo = turbo;
          flags.sample_step = step;
          if (mode == SIGN_DES) initializearrays();
          const Sums want = Separately(native, -1);
          const Sums got = Together(native, -1);
          ASSERT_EQ(want, got) << "size " << size << " mode " << mode << " turbo " << turbo << " step "
                               << step;
          ASSERT_EQ(want.answer, 1);
          ASSERT_EQ(want.checksum_ok, 1);
          // One reading of at most 262144 bytes holds the whole file.
          const bool one_reading = mode != SIGN_SIZES && size <= 262144;
          ASSERT_EQ(got.has_whole, one_reading) << "size " << size << " mode " << mode;
          if (one_reading) {
            ASSERT_TRUE(got.whole == bytes) << "size " << size;
          }
          // Copies: the settings record is packed.
          const int32_t mode_after = flags.signature_mode, turbo_after = flags.turbo;
          const uint16_t step_after = flags.sample_step;
          EXPECT_EQ(mode_after, mode);
          EXPECT_EQ(turbo_after, turbo);
          EXPECT_EQ(step_after, step);
        }
      }
    }
  }
}

// The checksum folds a whole reading at once; its key stream then runs far
// beyond what is kept of it, for key lengths whose period with the 24 lanes
// is short, long, odd and even.
TEST_F(SignatureWithChecksumTest, EveryKeyLengthAgreesWithTwoReadings) {
  std::mt19937 random(12);
  const unsigned long sizes[] = {100, 8192, 262143, 262144, 262145, 600000};
  const std::string keys[] = {"",
                              "K",
                              "TWELVECHARSK",
                              std::string(24, 'L'),
                              std::string(25, 'M'),
                              std::string(127, 'N'),
                              std::string(PASSWORD_BUFFER - 1, 'O')};
  for (unsigned long size : sizes) {
    std::string bytes(size, 0);
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string rel = "K" + std::to_string(size) + ".COM";
    dir_.Write(rel, bytes);
    for (const std::string& key : keys) {
      std::string text = key;
      for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('A' + (i * 7 + text.size()) % 26);
      std::strcpy(Password, text.c_str());
      for (int32_t turbo : {0, 1}) {
        flags.turbo = turbo;
        const Sums want = Separately(dir_.Native(rel), -1);
        const Sums got = Together(dir_.Native(rel), -1);
        ASSERT_EQ(want, got) << "size " << size << " key length " << key.size() << " turbo " << turbo;
      }
    }
  }
}

// The size comes from the listing; a file that has grown or shrunk since
// must be signed as the head-and-tail reading by that size finds it.
TEST_F(SignatureWithChecksumTest, AListedSizeThatNoLongerHoldsAgreesWithTwoReadings) {
  std::string bytes(30000, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
  dir_.Write("CHANGED.COM", bytes);
  const std::string native = dir_.Native("CHANGED.COM");
  for (int32_t turbo : {0, 1}) {
    flags.turbo = turbo;
    for (long listed : {100L, 8192L, 9000L, 29999L, 30001L, 50000L}) {
      const Sums want = Separately(native, listed);
      const Sums got = Together(native, listed);
      EXPECT_EQ(want, got) << "listed " << listed << " turbo " << turbo;
      EXPECT_FALSE(got.has_whole) << "bytes of another length than listed are not handed on";
    }
  }
}

TEST_F(SignatureWithChecksumTest, AFileThatCannotBeOpenedIsNotSigned) {
  const std::string native = dir_.Native("MISSING.EXE");
  const Sums got = Together(native, 20000);
  EXPECT_EQ(got.answer, 0);
  EXPECT_EQ(got.checksum_ok, 0);
  EXPECT_EQ(got.crc, 0x5A5A5Au) << "nothing computed";
  EXPECT_FALSE(got.has_whole);
}

}  // namespace
