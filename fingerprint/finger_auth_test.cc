// The authentication block as the reader and the updates use it: a database
// changed by anyone without the password is told apart from a wrong
// password, every one-byte change is caught, databases of the earlier format
// still open (and stay without a block through their updates), blocks of the
// earlier form still hold, every update counts the generation on, and the
// key of a "/NOPSW" database is the setting's key.
#include "fingerprint/finger_auth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fingerprint/finger_auth_testing.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/finger_testing.h"

using namespace finger_testing;

namespace {

int AskSecret() {
  std::strcpy(Password, "SECRETPW");
  return 1;
}
int AskOther() {
  std::strcpy(Password, "OTHERPW!");
  return 1;
}

class FingerAuthTest : public FingerTest {
 protected:
  void SetUp() override {
    FingerTest::SetUp();
    CreateSettings();
    a = DosFile("A.COM", "first file");
    b = DosFile("DOS\\B.EXE", std::string(500, 'b'));
  }
  // A database by the writer: the partition sector, two files, one hidden.
  std::string Create(const char* password) {
    {
      FingerCreate w(db().c_str());
      EXPECT_EQ(0, w.status);
      char pw[PASSWORD_BUFFER];
      std::strcpy(pw, password);
      EXPECT_EQ(1, w.AddOptions(pw));
      EXPECT_EQ(1, w.AddSector(0x80, 0, 0, 1, 0x1111));
      W32FileReadOnly fa(a.c_str(), -1), fb(b.c_str(), -1);
      EXPECT_EQ(1, w.AddFile(fa, 0x11));
      EXPECT_EQ(1, w.AddFile(fb, 0x22));
      char hidden[] = "C:\\DOS\\H.COM";
      EXPECT_EQ(1, w.AddHidden(hidden));
      EXPECT_EQ(1, w.Finish());
    }
    return Bytes(db());
  }
  // Opens image and loads its options as the verify engine does (first
  // without a callback, which refuses options it cannot read, then with
  // one): the status (2 for options it cannot read), the answer of
  // LoadOptions and the authentication state.
  struct Opened {
    int status, loaded, auth;
  };
  Opened Open(const std::string& image, int (*ask)() = AskSecret) {
    Put(db(), image);
    ResetConfigForTests();
    FingerRead r(db().c_str());
    Opened o = {r.status, 0, r.auth_state};
    if (o.status == 0 && !r.LoadOptions(nullptr)) o.status = 2;
    if (o.status == 0) {
      o.loaded = r.LoadOptions(ask);
      o.auth = r.auth_state;
    }
    return o;
  }
  std::string a, b;
};

TEST_F(FingerAuthTest, AnUntouchedDatabaseVerifiesAndAWrongPasswordIsNotTampering) {
  const std::string made = Create("SECRETPW");
  ASSERT_TRUE(SealHolds(made, "SECRETPW"));
  Opened o = Open(made);
  EXPECT_EQ(0, o.status);
  EXPECT_EQ(1, o.loaded);
  EXPECT_EQ(FINGER_AUTH_VALID, o.auth);
  o = Open(made, AskOther);
  EXPECT_EQ(0, o.loaded);
  EXPECT_EQ(FINGER_AUTH_UNCHECKED, o.auth);
}

// Whatever someone without the password changes (a setting, a start point,
// an extension, any part of a record, the block itself), the database is
// reported as tampered with, never loaded.
TEST_F(FingerAuthTest, ChangesWithoutThePasswordAreReportedAsTampering) {
  const std::string made = Create("SECRETPW");
  const std::string body = Unsealed(made);
  const size_t block = body.size();
  struct Change {
    const char* what;
    std::string from, to;  // the first occurrence of from becomes to
    size_t at;             // or, when from is empty, this byte is flipped
  } changes[] = {
      {"start points", "C:\\;D:\\", "C:\\;E:\\", 0},
      {"ignored directories", "C:\\RECYCLED;", "C:\\RECYCLEX;", 0},
      {"extension list", std::string("COM\0", 4), std::string("BAT\0", 4), 0},
      {"file name", "A.COM", "A.COX", 0},
      {"repair database name", "GENREP.SNR", "GENREP.SNX", 0},
      {"hidden name", "H.COM", "X.COM", 0},
      {"stored settings", "", "", size_t(U32At(body, 56)) + 6 + 6 + 2 + 6 + 66},
      {"a file's signature", "", "", body.find(a) + a.size() + 1 + 6 + 4 + 6},
      {"the sector's signature", "", "", 64 + 6 + 6 + 6 + 8 + 6},
      {"the salt", "", "", block + FINGER_AUTH_SALT_AT + 3},
      {"the MAC", "", "", block + FINGER_AUTH_MAC_AT + 31},
      {"the iteration count", "", "", block + FINGER_AUTH_ITERATIONS_AT},
      {"the generation", "", "", block + FINGER_AUTH_GENERATION_AT},
      {"the series' time", "", "", block + FINGER_AUTH_CREATED_AT + 5},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    std::string image = made;
    if (c.from.empty()) {
      ASSERT_LT(c.at, image.size());
      image[c.at] = char(image[c.at] ^ 0x01);
    } else {
      const size_t at = image.find(c.from);
      ASSERT_NE(std::string::npos, at);
      image.replace(at, c.from.size(), c.to);
    }
    const Opened o = Open(image);
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(0, o.loaded);
    EXPECT_EQ(FINGER_AUTH_TAMPERED, o.auth);
  }
}

// Every single-byte change at every offset is caught: the database is
// damaged, the password no longer fits, or the block says it was tampered
// with. None loads.
TEST_F(FingerAuthTest, EveryOneByteChangeAtEveryOffsetIsCaught) {
  const std::string made = Create("SECRETPW");
  int damaged = 0, tampered = 0, refused = 0;
  for (size_t at = 0; at < made.size(); ++at) {
    // 0xFF as well as one bit: a count of iterations changed by either stays
    // quick to try or is out of range.
    for (unsigned char x : {0x01, 0xFF}) {
      std::string image = made;
      image[at] = char(image[at] ^ x);
      const Opened o = Open(image);
      ASSERT_FALSE(o.status == 0 && o.loaded) << "offset " << at << " xor " << int(x);
      if (o.status != 0)
        ++damaged;
      else if (o.auth == FINGER_AUTH_TAMPERED)
        ++tampered;
      else
        ++refused;  // the password check value itself: taken for a wrong password
    }
  }
  EXPECT_EQ(int(2 * made.size()), damaged + tampered + refused);
  EXPECT_GT(damaged, 0);
  EXPECT_GT(tampered, 0);
  EXPECT_EQ(4, refused);  // the two bytes of the check value, two changes each
}

// A database of the earlier format (no block) opens with its state told and
// stays without a block through its updates, even with the proved password:
// only a create run makes an authenticated database.
TEST_F(FingerAuthTest, ADatabaseWithoutABlockOpensAndIsNeverSealedByAnUpdate) {
  const std::string old = Unsealed(Create("SECRETPW"));
  Opened o = Open(old);
  EXPECT_EQ(0, o.status);
  EXPECT_EQ(1, o.loaded);
  EXPECT_EQ(FINGER_AUTH_ABSENT, o.auth);
  {
    FingerRead r(db().c_str());
    ASSERT_EQ(1, r.LoadOptions(AskSecret));
    ASSERT_EQ(1, r.UpdateDeleted(a.c_str()));
    EXPECT_EQ(0u, r.Series().generation);
  }
  const std::string updated = Bytes(db());
  EXPECT_FALSE(HasSeal(updated));
  // The record goes, and its strong entry with it.
  EXPECT_EQ(old.size() - (a.size() + 1 + FINGER_FILE_EXTRA) - FINGER_STRONG_ENTRY, updated.size());
  o = Open(updated);
  EXPECT_EQ(1, o.loaded);
  EXPECT_EQ(FINGER_AUTH_ABSENT, o.auth);
  // A reader that never proved the password leaves it without one too.
  Put(db(), old);
  FingerRead unproved(db().c_str());
  EXPECT_EQ(1, unproved.UpdateDeleted(a.c_str()));
  EXPECT_FALSE(HasSeal(Bytes(db())));
}

// Updates renew the block under the proved key, one generation on each; a
// reader that did not prove the password cannot update an authenticated
// database at all.
TEST_F(FingerAuthTest, UpdatesKeepTheBlockAndNeedTheProvedKey) {
  const std::string made = Create("SECRETPW");
  {
    FingerRead r(db().c_str());
    ASSERT_EQ(1, r.LoadOptions(AskSecret));
    EXPECT_EQ(1u, r.Series().generation);
    W32FileReadOnly fb(b.c_str(), -1);
    ASSERT_EQ(1, r.UpdateHidden(fb));
    EXPECT_EQ(2u, r.Series().generation);
    ASSERT_EQ(1, r.UpdateDeleted(a.c_str()));
    EXPECT_EQ(3u, r.Series().generation);
  }
  const std::string after = Bytes(db());
  EXPECT_TRUE(SealHolds(after, "SECRETPW"));
  // The salt, count and the series' time stay; the generation counts the
  // two updates on, and the MAC is made again.
  const size_t was = made.size() - FINGER_AUTH_SIZE, now = after.size() - FINGER_AUTH_SIZE;
  EXPECT_EQ(made.substr(was, FINGER_AUTH_GENERATION_AT), after.substr(now, FINGER_AUTH_GENERATION_AT));
  EXPECT_EQ(1u, U32At(made, was + FINGER_AUTH_GENERATION_AT));
  EXPECT_EQ(3u, U32At(after, now + FINGER_AUTH_GENERATION_AT));
  EXPECT_EQ(FINGER_AUTH_VALID, Open(after).auth);

  Put(db(), made);
  FingerRead unproved(db().c_str());
  EXPECT_EQ(0, unproved.UpdateDeleted(a.c_str()));
  FingerRead wrong(db().c_str());
  EXPECT_EQ(0, wrong.LoadOptions(AskOther));
  EXPECT_EQ(0, wrong.UpdateDeleted(a.c_str()));
  EXPECT_EQ(made, Bytes(db()));
}

// A block of the earlier form (no series: the MAC right after the salt)
// still holds and counts as generation 0 of a series begun at time 0; a
// change to it is tampering, and its first update gives it the series'
// form, generation 1, under the same salt and key.
TEST_F(FingerAuthTest, ABlockOfTheEarlierFormHoldsAndIsGivenASeriesByAnUpdate) {
  const std::string salt = "0123456789abcdef";
  const std::string earlier = SealedUnseried(Unsealed(Create("SECRETPW")), "SECRETPW", salt, 3);
  ASSERT_TRUE(SealHolds(earlier, "SECRETPW"));
  EXPECT_EQ(uint32_t(FINGER_AUTH_DATA_UNSERIED), U16At(earlier, earlier.size() - 60 + 4));
  EXPECT_EQ(FINGER_AUTH_VALID, Open(earlier).auth);
  EXPECT_EQ(FINGER_AUTH_UNCHECKED, Open(earlier, AskOther).auth);
  for (size_t at : {earlier.size() - 1, earlier.size() - 40}) {
    std::string changed = earlier;
    changed[at] = char(changed[at] ^ 0x20);
    EXPECT_EQ(FINGER_AUTH_TAMPERED, Open(changed).auth) << at;
  }
  Put(db(), earlier);
  {
    FingerRead r(db().c_str());
    ASSERT_EQ(1, r.LoadOptions(AskSecret));
    const FingerSeries series = r.Series();
    EXPECT_EQ(0u, series.created);
    EXPECT_EQ(0u, series.generation);
    EXPECT_EQ(salt, std::string(reinterpret_cast<const char*>(series.salt), FINGER_AUTH_SALT));
    ASSERT_EQ(1, r.UpdateDeleted(a.c_str()));
  }
  const std::string updated = Bytes(db());
  EXPECT_TRUE(SealHolds(updated, "SECRETPW"));
  const size_t block = updated.size() - FINGER_AUTH_SIZE;
  EXPECT_EQ(uint32_t(FINGER_AUTH_DATA), U16At(updated, block + 4));
  EXPECT_EQ(3u, U32At(updated, block + FINGER_AUTH_ITERATIONS_AT));
  EXPECT_EQ(salt, updated.substr(block + FINGER_AUTH_SALT_AT, FINGER_AUTH_SALT));
  EXPECT_EQ(std::string(8, '\0'), updated.substr(block + FINGER_AUTH_CREATED_AT, 8));
  EXPECT_EQ(1u, U32At(updated, block + FINGER_AUTH_GENERATION_AT));
  EXPECT_EQ(FINGER_AUTH_VALID, Open(updated).auth);
}

// With "/NOPSW" the block is keyed by the setting's key: damage and changes
// by anyone who does not know that key are caught without a prompt.
TEST_F(FingerAuthTest, ANoPasswordDatabaseIsKeyedByTheSettingsKey) {
  flags.no_password = 1;
  std::strcpy(default_signature_key, "KEYFROMSETTINGS!");
  const std::string made = Create("KEYFROMSETTINGS!");
  EXPECT_TRUE(SealHolds(made, "KEYFROMSETTINGS!"));
  auto open = [&](const std::string& image) {
    Put(db(), image);
    ResetConfigForTests();
    std::strcpy(default_signature_key, "KEYFROMSETTINGS!");
    FingerRead r(db().c_str());
    const int loaded = r.LoadOptions(AskOther);
    return std::make_pair(loaded, int(r.auth_state));
  };
  EXPECT_EQ(std::make_pair(1, int(FINGER_AUTH_VALID)), open(made));
  std::string changed = made;
  changed.replace(changed.find("C:\\;D:\\"), 7, "C:\\;E:\\");
  EXPECT_EQ(std::make_pair(0, int(FINGER_AUTH_TAMPERED)), open(changed));
}

TEST_F(FingerAuthTest, AStoredCountOutOfRangeIsNeverRun) {
  const std::string made = Create("SECRETPW");
  std::string image = made;
  image.replace(image.size() - FINGER_AUTH_SIZE + FINGER_AUTH_ITERATIONS_AT, 4,
                U32(FINGER_AUTH_MAX_ITERATIONS + 1));
  const Opened o = Open(image);
  EXPECT_EQ(0, o.loaded);
  EXPECT_EQ(FINGER_AUTH_TAMPERED, o.auth);
}

}  // namespace
