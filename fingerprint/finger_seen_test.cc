// The record of the last database used: which series is older, the
// record's exact text and its strict reading, and the files it lives in.
#include "fingerprint/finger_seen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fingerprint/finger_auth_testing.h"
#include "fingerprint/finger_testing.h"

using namespace finger_testing;

namespace {

FingerSeries Series(uint64_t created, uint32_t generation, unsigned char salt_byte) {
  FingerSeries s;
  s.created = created;
  s.generation = generation;
  std::memset(s.salt, salt_byte, sizeof s.salt);
  return s;
}

TEST(FingerSeen, OlderIsAnEarlierSeriesOrAnEarlierGenerationOfTheSameOne) {
  const FingerSeries last = Series(1000, 5, 0xAA);
  struct Case {
    const char* what;
    FingerSeries now;
    int older;
  } cases[] = {
      {"the same", Series(1000, 5, 0xAA), 0},
      {"a later generation", Series(1000, 6, 0xAA), 0},
      {"an earlier generation", Series(1000, 4, 0xAA), 1},
      {"generation 1 of the same series", Series(1000, 1, 0xAA), 1},
      {"a series begun later", Series(1001, 1, 0xBB), 0},
      {"a series begun earlier, at a higher generation", Series(999, 80, 0xBB), 1},
      {"another series of the same second", Series(1000, 1, 0xBB), 0},
      {"no block at all", FingerSeries(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.older, FingerSeriesOlder(c.now, last)) << c.what;
  // After a database of the earlier form (time 0), one without a block is
  // not older; a lower generation of that same salt is.
  const FingerSeries earlier_form = Series(0, 1, 0x11);
  EXPECT_EQ(0, FingerSeriesOlder(FingerSeries(), earlier_form));
  EXPECT_EQ(1, FingerSeriesOlder(Series(0, 0, 0x11), earlier_form));
}

TEST(FingerSeen, TheRecordIsOneLineReadBackExactly) {
  FingerSeries s = Series(1798675200, 3, 0);
  for (unsigned i = 0; i < FINGER_AUTH_SALT; ++i) s.salt[i] = static_cast<unsigned char>(i * 0x11);
  const std::string text = FingerSeenText("D:\\FINGERP.SNF", s);
  EXPECT_EQ("1798675200 3 00112233445566778899aabbccddeeff D:\\FINGERP.SNF\n", text);
  FingerSeries back;
  ASSERT_EQ(1, ParseFingerSeen(text.data(), text.size(), "D:\\FINGERP.SNF", &back));
  EXPECT_EQ(s.created, back.created);
  EXPECT_EQ(s.generation, back.generation);
  EXPECT_EQ(0, std::memcmp(s.salt, back.salt, sizeof s.salt));
  const std::string largest = FingerSeenText("X", Series(~0ull, 0xFFFFFFFFu, 0xFF));
  ASSERT_EQ(1, ParseFingerSeen(largest.data(), largest.size(), "X", &back));
  EXPECT_EQ(~0ull, back.created);
  EXPECT_EQ(0xFFFFFFFFu, back.generation);
}

TEST(FingerSeen, AnythingButOneWholeRecordOfThatDatabaseIsNone) {
  const std::string salt(32, 'a');
  const std::string good = "12 3 " + salt + " D:\\FP.SNF\n";
  FingerSeries out;
  ASSERT_EQ(1, ParseFingerSeen(good.data(), good.size(), "D:\\FP.SNF", &out));
  const std::string bad[] = {
      "",
      "12 3 " + salt + " D:\\FP.SNF",              // no line end
      "12 3 " + salt + " D:\\FP.SNF\nmore\n",      // more after it
      "12 3 " + salt + " D:\\OTHER.SNF\n",         // another database's
      "12 3 " + salt + " d:\\fp.snf\n",            // another name
      "12 3 " + salt.substr(1) + " D:\\FP.SNF\n",  // short salt
      "12 3 " + std::string(31, 'a') + "g D:\\FP.SNF\n",
      "12 3 " + std::string(32, 'A') + " D:\\FP.SNF\n",  // upper-case hex is not written
      "012 3 " + salt + " D:\\FP.SNF\n",                 // a leading zero
      "-12 3 " + salt + " D:\\FP.SNF\n",
      "12  3 " + salt + " D:\\FP.SNF\n",
      "12 4294967296 " + salt + " D:\\FP.SNF\n",           // past 32 bits
      "18446744073709551616 3 " + salt + " D:\\FP.SNF\n",  // past 64 bits
      "12 3 " + salt + "D:\\FP.SNF\n",
  };
  for (const std::string& text : bad) {
    out.generation = 77;
    EXPECT_EQ(0, ParseFingerSeen(text.data(), text.size(), "D:\\FP.SNF", &out)) << text;
    EXPECT_EQ(77u, out.generation) << "left alone: " << text;
  }
}

class FingerSeenFileTest : public FingerTest {
 protected:
  void SetUp() override {
    FingerTest::SetUp();
    std::filesystem::create_directories(scratch.Native("state"));
    std::strcpy(database_dir, (scratch.Native("state") + "/").c_str());
  }
};

// Each database's record is a file of its own in the state directory,
// named by its path's hash, written in one step and read back; a record
// that does not read as one counts as none.
TEST_F(FingerSeenFileTest, EachDatabaseHasItsOwnRecordInTheStateDirectory) {
  FingerSeries out;
  EXPECT_EQ(0, ReadFingerSeen("D:\\A.SNF", &out));
  ASSERT_EQ(1, WriteFingerSeen("D:\\A.SNF", Series(50, 2, 1)));
  ASSERT_EQ(1, WriteFingerSeen("D:\\B.SNF", Series(60, 9, 2)));
  char path[260];
  ASSERT_EQ(1, FingerSeenPath("D:\\A.SNF", path));
  Put(std::string(path) + ".UPDKILLED", "a copy a killed run left");
  ASSERT_EQ(1, WriteFingerSeen("D:\\A.SNF", Series(50, 3, 1)));
  const std::vector<std::string> files = Entries(scratch.Native("state"));
  ASSERT_EQ(2u, files.size());
  for (const std::string& f : files) EXPECT_EQ(12u, f.size()) << f;  // 8 hex digits and ".SNG"
  EXPECT_EQ(0u, std::string(path).find(scratch.Native("state") + "/"));
  EXPECT_EQ(FingerSeenText("D:\\A.SNF", Series(50, 3, 1)), Bytes(path));
  ASSERT_EQ(1, ReadFingerSeen("D:\\A.SNF", &out));
  EXPECT_EQ(3u, out.generation);
  ASSERT_EQ(1, ReadFingerSeen("D:\\B.SNF", &out));
  EXPECT_EQ(9u, out.generation);
  Put(path, "damaged");
  EXPECT_EQ(0, ReadFingerSeen("D:\\A.SNF", &out));
}

// A new series begins now, or just after the last one recorded for that
// database when the clock says otherwise; other databases' records do not
// count.
TEST_F(FingerSeenFileTest, ANewSeriesBeginsAfterTheLastOneRecorded) {
  const uint64_t now = FingerSeriesStart("D:\\A.SNF");
  EXPECT_GT(now, 1700000000ull * 1000000);  // microseconds, not seconds
  const uint64_t ahead = now + 3600ull * 1000000;
  ASSERT_EQ(1, WriteFingerSeen("D:\\A.SNF", Series(ahead, 4, 1)));
  EXPECT_EQ(ahead + 1, FingerSeriesStart("D:\\A.SNF"));
  EXPECT_GE(FingerSeriesStart("D:\\B.SNF"), now);
  EXPECT_LT(FingerSeriesStart("D:\\B.SNF"), ahead);
}

// The create run reads the series of the database it wrote off its last
// bytes; a database without a block of the series' form has none there.
TEST_F(FingerSeenFileTest, TheSeriesOfAFileComesFromItsBlock) {
  CreateSettings();
  {
    FingerCreate w(db().c_str());
    char pw[] = "SECRETPW";
    ASSERT_EQ(1, w.AddOptions(pw));
    ASSERT_EQ(1, w.Finish());
  }
  const std::string made = Bytes(db());
  FingerSeries s;
  ASSERT_EQ(1, FingerSeriesOfFile(db().c_str(), &s));
  EXPECT_EQ(1u, s.generation);
  EXPECT_EQ(U32At(made, made.size() - FINGER_AUTH_SIZE + FINGER_AUTH_CREATED_AT), uint32_t(s.created));
  EXPECT_EQ(made.substr(made.size() - FINGER_AUTH_SIZE + FINGER_AUTH_SALT_AT, FINGER_AUTH_SALT),
            std::string(reinterpret_cast<const char*>(s.salt), FINGER_AUTH_SALT));
  Put(db(), Unsealed(made));
  EXPECT_EQ(0, FingerSeriesOfFile(db().c_str(), &s));
  EXPECT_EQ(0, FingerSeriesOfFile(scratch.Native("db/NONE.SNF").c_str(), &s));
}

}  // namespace
