/*
 * Checks the strong digests of a fingerprint database from the entry's bytes up to whole updates.
 * The first tests convert entries and attribute lines to bytes or text and back without a
 * database. The others share a fixture that writes a small database, and they compare its bytes
 * with digests from a separate reference implementation, damage it, ask for verdicts on files, and
 * add or remove records. Content digests are handed over unsealed throughout, so a reader needs
 * LoadOptions with the password before it can compare one. New records go to the front, which
 * fixes the file order the update tests expect.
 */
#include "fingerprint/strong_digest.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "fingerprint/finger_create.h"
#include "fingerprint/finger_handle.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/finger_testing.h"
#include "fingerprint/signature.h"
#include "fingerprint/summary_data.h"
#include "platform/fault_injection.h"
#include "support/hex_text.h"
#include "tests/support/crypto_reference.h"

using namespace finger_testing;

namespace {

// The pointer borrows the bytes of s, so s has to outlive it; a temporary serves only within its
// own expression.
const unsigned char* Data(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The stored digest of content, made with the reference implementation:
// HMAC-SHA-256 under PBKDF2(password, salt, iterations) of
// SHA-256(content, then its length as 64 bits little-endian).
std::string ReferenceDigest(const char* password, const unsigned char* salt, uint32_t iterations,
                            const std::string& content) {
  // key is the derived key, inner the unsealed content digest and out the sealed one that the
  // database stores.
  unsigned char key[32], inner[32], out[32];
  EXPECT_TRUE(crypto_reference::Pbkdf2(password, std::strlen(password), salt, 16, iterations, key, 32));
  std::string message = content;
  // Appends the length lowest byte first: 9000 is 0x2328, so the bytes added are 28 23 and six
  // zeros.
  for (int i = 0; i < 8; ++i) message += char((uint64_t(content.size()) >> (8 * i)) & 0xFF);
  EXPECT_TRUE(crypto_reference::Sha256(message.data(), message.size(), inner));
  EXPECT_TRUE(crypto_reference::HmacSha256(key, 32, inner, 32, out));
  return std::string(reinterpret_cast<char*>(out), 32);
}

// Pins the 48-byte layout: byte 0 tells whether there is a digest, byte 1 is the attribute kind,
// bytes 2 and 3 are zero, mode, owner and group follow as 32-bit little-endian values at 4, 8 and
// 12, and the digest starts at 16.
TEST(StrongEntryTest, EntryBytesAreExact) {
  struct Case {
    const char* what;
    StrongEntry entry;
    const char* hex;  // the first 16 bytes; the digest follows
  };
  StrongEntry posix;
  posix.has_digest = true;
  // Octal 04755 is 0x9ED, stored as ed 09 00 00, and 1000 is 0x3E8, stored as e8 03 00 00. The
  // group has four different bytes, so a wrong byte order would show.
  posix.attributes = {STRONG_ATTR_POSIX, 04755, 1000, 0x01020304};
  StrongEntry dos;
  // Hidden (2) and system (4) give mode 6. The absent owner and group are stored as ff bytes, not
  // as zero, which is a real id.
  dos.attributes = {STRONG_ATTR_DOS, 2 | 4, STRONG_NO_ID, STRONG_NO_ID};
  StrongEntry none;
  const Case cases[] = {
      {"posix", posix, "01010000ed090000e803000004030201"},
      {"dos, no digest", dos,
       "00020000"
       "06000000"
       "ffffffff"
       "ffffffff"},
      {"nothing known", none,
       "00000000"
       "00000000"
       "ffffffff"
       "ffffffff"},
  };
  // Each case is copied, because the digest is filled in here: 0, 1, 2 and so on where there is
  // one, zeros where there is none.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    for (unsigned i = 0; i < 32; ++i)
      c.entry.digest[i] = c.entry.has_digest ? static_cast<unsigned char>(i) : 0;
    const std::string bytes = StrongEntryBytes(c.entry);
    ASSERT_EQ(bytes.size(), FINGER_STRONG_ENTRY);
    EXPECT_EQ(HexText(bytes.substr(0, 16)), c.hex);
    EXPECT_EQ(bytes.substr(16), c.entry.has_digest ? std::string(reinterpret_cast<char*>(c.entry.digest), 32)
                                                   : std::string(32, '\0'));
    // The way back must give an equal entry, also for the cases without a digest.
    const StrongEntry back = StrongEntryFrom(Data(bytes));
    EXPECT_EQ(back.has_digest, c.entry.has_digest);
    EXPECT_TRUE(SameAttributes(back.attributes, c.entry.attributes));
    EXPECT_TRUE(SameDigest(back.digest, c.entry.digest));
  }
}

TEST(StrongEntryTest, AttributesLinesGiveTheirPathBack) {
  const StrongAttributes was = {STRONG_ATTR_POSIX, 0755, 0, 0};
  const StrongAttributes now = {STRONG_ATTR_POSIX, 04755, 0, 100};
  // The path itself holds a space and a parenthesis, so cutting the line at the first " (" would
  // lose part of the name.
  const std::string line = AttributesLine("C:\\BIN\\A (1).EXE", was, now);
  EXPECT_EQ(line,
            "C:\\BIN\\A (1).EXE  (attributes: mode 0755 owner 0 group 0, now mode 4755 owner 0 group 100)");
  EXPECT_EQ(AttributesLinePath(line.c_str()), "C:\\BIN\\A (1).EXE");
  // A line without the attributes part comes back unchanged.
  EXPECT_EQ(AttributesLinePath("C:\\PLAIN.EXE"), "C:\\PLAIN.EXE");
  EXPECT_EQ(AttributesText({STRONG_ATTR_DOS, 1 | 2, STRONG_NO_ID, STRONG_NO_ID}), "read-only hidden");
  EXPECT_EQ(AttributesText({STRONG_ATTR_DOS, 0, STRONG_NO_ID, STRONG_NO_ID}), "normal");
}

// Holds two files and one sector whose contents are known, so that a test can work out each
// expected digest itself. Create writes them to a database, and Now gives the state of a file as
// it is on disk at the time of the call.
class StrongDigestTest : public FingerTest {
 protected:
  void SetUp() override {
    FingerTest::SetUp();
    CreateSettings();
    a = DosFile("A.COM", "first file");
    // 9000 bytes are 140 whole 64-byte hash blocks and 40 bytes over, so both the block path and
    // the remainder are hashed.
    b = DosFile("DOS\\B.EXE", std::string(9000, 'b'));
    sector.assign(512, '\0');
    for (int i = 0; i < 512; ++i) sector[i] = char(i * 5);
  }
  // A database of one sector and the two files, with or without strong
  // digests; answers its bytes.
  std::string Create(int strong) {
    // Set before the writer is made. The calls below pass their entries in either case, so the
    // setting alone makes the difference between the two databases.
    strong_digest = strong;
    std::remove(db().c_str());
    {
      // The writer lives in its own scope, so it is gone before the finished file is read back.
      FingerCreate w(db().c_str());
      EXPECT_EQ(0, w.status);
      char pw[] = "SECRETPW";
      EXPECT_EQ(1, w.AddOptions(pw));
      StrongEntry s;
      s.has_digest = true;
      // This is the digest without the key; the writer seals it. The sector's attributes stay at
      // kind NONE.
      ContentDigestOf(Data(sector), 512, s.digest);
      EXPECT_EQ(1, w.AddSector(0x80, 0, 1, 1, 0x2222, &s));
      for (const std::string* name : {&a, &b}) {
        W32FileReadOnly f(name->c_str(), -1);
        StrongEntry e = Now(*name);
        // The signature is made up from the length of the path, not from the content. A test that
        // calls CheckFile has to use the same formula.
        EXPECT_EQ(1, w.AddFile(f, 0x1000 + name->size(), &e));
      }
      EXPECT_EQ(1, w.Finish());
    }
    return scratch.Read("db/FINGERP.SNF");
  }
  // The entry of a file as the walk makes it: its content digest, unsealed.
  static StrongEntry Now(const std::string& dos) {
    // Goes through the same search that computes the checksum, so the digest comes from the bytes
    // that pass reads.
    W32FileReadOnly f(dos.c_str(), -1);
    uint32_t checksum = 0;
    int ok = 0;
    ContentHash hash;
    EXPECT_EQ(1, SearchFileWithChecksum(f, &checksum, &ok, nullptr, nullptr, &hash));
    StrongEntry e;
    // A hash that was not completed leaves the entry marked as having no digest.
    e.has_digest = hash.ok;
    std::memcpy(e.digest, hash.digest, 32);
    e.attributes = StrongAttributesOf(dos.c_str());
    return e;
  }
  // The callback that LoadOptions calls for the password. The global buffer needs its :: because
  // this method's name hides it.
  static int Password() {
    std::strcpy(::Password, "SECRETPW");
    return 1;
  }
  // Drops the three characters of the drive and turns the separators: C:\DOS\B.EXE is read from
  // c/DOS/B.EXE.
  std::string Content(const std::string& dos) { return scratch.Read("c/" + Native(dos.substr(3))); }
  static std::string Native(std::string s) {
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }

  std::string a, b, sector;
};

// After FP_END: the section head, one entry per sector and file record in
// record order, the end item; then the authentication block. Everything
// before it is the database without strong digests.
TEST_F(StrongDigestTest, TheSectionLiesBetweenTheRecordsAndTheBlock) {
  const std::string plain = Create(0);
  const std::string file = Create(1);
  // Start item 6, head 30 (scheme 2, iterations 4, salt 16, two counts of 4), three entries of 48
  // and end item 6 make 186 bytes.
  const std::size_t section = 6 + 30 + 3 * 48 + 6;
  ASSERT_EQ(file.size(), plain.size() + section);
  // The plain database ends with its authentication block, so the place where that block starts is
  // where the section starts in the other file.
  const std::size_t at = plain.size() - FINGER_AUTH_SIZE;
  EXPECT_EQ(file.substr(0, at), plain.substr(0, at));
  // Item 31 as four bytes, its value 30 (the size of the head) as two, then scheme 1 as two.
  EXPECT_EQ(HexText(file.substr(at, 8)), "1f0000001e000100");
  EXPECT_EQ(U32At(file, at + 8), finger_auth_iterations);
  const unsigned char* salt = Data(file) + at + 12;
  EXPECT_EQ(U32At(file, at + 28), 1u);  // sector entries
  EXPECT_EQ(U32At(file, at + 32), 2u);  // file entries
  EXPECT_EQ(file.substr(at + 36 + 3 * 48, 6), Item(FP_STRONG_END, 0));
  EXPECT_EQ(file.substr(at + section, 6), Item(FP_AUTH, FINGER_AUTH_DATA));
  // Its own salt: not the authentication block's.
  EXPECT_NE(file.substr(at + 12, 16), file.substr(file.size() - FINGER_AUTH_SIZE + 12, 16));

  const std::string contents[] = {sector, Content(a), Content(b)};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string entry = file.substr(at + 36 + 48 * i, 48);
    EXPECT_EQ(entry[0], 1);  // made
    EXPECT_EQ(entry.substr(16), ReferenceDigest("SECRETPW", salt, finger_auth_iterations, contents[i]));
    // Entry 0 is the sector, which has no file to take attributes from.
    if (i == 0) continue;
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(0, stat(scratch.Native("c/" + Native((i == 1 ? a : b).substr(3))).c_str(), &st));
    EXPECT_EQ(entry[1], STRONG_ATTR_POSIX);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type:
    // 0100644 becomes 0644.
    EXPECT_EQ(U32At(entry, 4), st.st_mode & 07777);
    EXPECT_EQ(U32At(entry, 8), st.st_uid);
    EXPECT_EQ(U32At(entry, 12), st.st_gid);
#endif
  }
  // The block covers the section.
  FingerRead r(db().c_str());
  ASSERT_EQ(r.status, FINGER_USABLE);
  ASSERT_EQ(1, r.LoadOptions(Password));
  EXPECT_EQ(r.auth_state, FINGER_AUTH_VALID);
  EXPECT_TRUE(r.HasStrong());
}

// A section whose head or entries do not fit the records is damage.
TEST_F(StrongDigestTest, ASectionThatDoesNotHoldIsDamage) {
  const std::string file = Create(1);
  // Counted back from the end of the file, past the authentication block and the 186 bytes of the
  // section.
  const std::size_t at = file.size() - FINGER_AUTH_SIZE - (6 + 30 + 3 * 48 + 6);
  struct Case {
    const char* what;
    std::size_t offset;
    std::string bytes;
  } cases[] = {
      {"item value", at + 4, U16(31)},
      {"scheme", at + 6, U16(2)},
      {"sector entries", at + 28, U32(2)},
      {"file entries", at + 32, U32(1)},
      {"end item", at + 36 + 3 * 48, U32(FP_END)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = file;
    // The replacement has the length of what it replaces, so the file keeps its size and one field
    // alone is wrong.
    damaged.replace(c.offset, c.bytes.size(), c.bytes);
    scratch.Write("db/FINGERP.SNF", damaged);
    FingerRead r(db().c_str());
    // The status is set without a call to LoadOptions, so the structure is refused before a
    // password comes into it.
    EXPECT_EQ(r.status, FINGER_NOT_DATABASE);
  }
  // Cut short: the section without its end.
  scratch.Write("db/FINGERP.SNF", file.substr(0, at + 36 + 48));
  // What is left ends after the sector's entry: both file entries, the end item and the
  // authentication block are gone.
  FingerRead r(db().c_str());
  EXPECT_EQ(r.status, FINGER_NOT_DATABASE);
}

// The verdicts on a recorded file: its signature, then its strong digest,
// then its attributes.
TEST_F(StrongDigestTest, CheckFileWantsTheDigestAndTellsAttributesApart) {
  Create(1);
  HFINGERFILE handle;
  READ_FINGER read;
  handle.read = &read;
  read.changed_attributes = new (MEMORY_FAR) SummaryData();
  FingerRead r(db().c_str());
  // Supplies the password from which the key is derived; the digests given to CheckFile are
  // unsealed and can be compared only under that key.
  ASSERT_EQ(1, r.LoadOptions(Password));
  const StrongEntry now = Now(a);
  ContentHash right;
  right.ok = true;
  std::memcpy(right.digest, now.digest, 32);
  ContentHash wrong = right;
  // One flipped bit is enough to make it another digest.
  wrong.digest[7] ^= 1;
  const ContentHash unread;
  StrongAttributes other = now.attributes;
  // Flips the setuid bit, so the mode differs from the recorded one whatever it was.
  other.mode ^= 04000;
  // The formula Create used for the recorded signature.
  const unsigned long signature = 0x1000 + a.size();
  struct Case {
    const char* what;
    unsigned long signature;
    const ContentHash* hash;
    const StrongAttributes* attributes;
    unsigned short answer;
  } cases[] = {
      {"all equal", signature, &right, &now.attributes, FINGER_SAME},
      {"signature differs", signature + 1, &right, &now.attributes, FINGER_CHANGED},
      {"digest differs", signature, &wrong, &now.attributes, FINGER_CHANGED},
      {"not read whole", signature, &unread, &now.attributes, FINGER_CHANGED},
      {"no digest given", signature, nullptr, nullptr, FINGER_CHANGED},
      {"attributes differ", signature, &right, &other, FINGER_SAME | FINGER_ATTRIBUTES},
      {"a change outranks attributes", signature, &wrong, &other, FINGER_CHANGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    W32FileReadOnly f(a.c_str(), -1);
    EXPECT_EQ(r.CheckFile(&handle, f, c.signature, c.hash, c.attributes), c.answer);
  }
  char line[1024];
  // Appending moved the read position to the end, so the list has to be rewound first.
  read.changed_attributes->GotoFirst();
  ASSERT_EQ(1, read.changed_attributes->ReadString(line));
  EXPECT_EQ(std::string(line), AttributesLine(a.c_str(), now.attributes, other));
  // One line in total: the last case differs in its attributes too, but its changed digest decides
  // the verdict and no attributes line is added.
  EXPECT_EQ(0, read.changed_attributes->ReadString(line));
  delete read.changed_attributes;
  read.changed_attributes = nullptr;
  // Locals are destroyed in reverse order, so read goes before handle; cleared here, handle is not
  // left pointing at it.
  handle.read = nullptr;
}

// Every update carries the entries along: a new record's entry first, a
// removed record's taken out, a renewed sector's rewritten; the block is
// renewed over them and the index is the one a fresh parse gives.
TEST_F(StrongDigestTest, UpdatesKeepOneEntryPerRecord) {
  Create(1);
  // Takes the address of the pointer because it replaces the reader. The old one is deleted before
  // the new one opens the file; on the first call it is null, which delete accepts.
  auto reopen = [&](FingerRead** r) {
    delete *r;
    *r = new (MEMORY_FAR) FingerRead(db().c_str());
    ASSERT_EQ((*r)->status, FINGER_USABLE);
    ASSERT_EQ(1, (*r)->LoadOptions(Password));
    ASSERT_EQ((*r)->auth_state, FINGER_AUTH_VALID);
  };
  // files is the expected record order, newest first. Each digest is computed afresh from the disk
  // and must match the entry found by path.
  auto expect_entries = [&](FingerRead& r, const std::vector<std::string>& files) {
    const FingerContent& c = r.Content();
    ASSERT_EQ(c.files.parsed, files.size());
    for (uint32_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      EXPECT_EQ(r.StrongHolds(files[i].c_str(), Now(files[i]).digest), 1);
      EXPECT_NE(c.StrongFileEntry(i), nullptr);
    }
    // The index one past the last file has no entry, so there are no more entries than records.
    EXPECT_EQ(c.StrongFileEntry(uint32_t(files.size())), nullptr);
  };
  FingerRead* r = nullptr;
  reopen(&r);
  const std::string c = DosFile("NEW.COM", "a new program");
  W32FileReadOnly fc(c.c_str(), -1);
  ASSERT_EQ(1, r->UpdateNew(fc));
  // Checked twice after each update: first on the index the reader changed in memory, then, after
  // reopen, on what a fresh parse of the file gives.
  expect_entries(*r, {c, a, b});
  reopen(&r);
  expect_entries(*r, {c, a, b});
  ASSERT_EQ(1, r->UpdateDeleted(a.c_str()));
  expect_entries(*r, {c, b});
  reopen(&r);
  expect_entries(*r, {c, b});
  // A changed file accepted: removed and recorded afresh, first.
  DosFile("DOS\\B.EXE", std::string(9000, 'c'));
  // The new content has the same length of 9000 bytes, so it is the bytes that make the digest
  // differ.
  EXPECT_EQ(r->StrongHolds(b.c_str(), Now(b).digest), 0);
  ASSERT_EQ(1, r->UpdateDeleted(b.c_str()));
  W32FileReadOnly fb(b.c_str(), -1);
  ASSERT_EQ(1, r->UpdateNew(fb));
  expect_entries(*r, {b, c});
  reopen(&r);
  expect_entries(*r, {b, c});
  delete r;
}

// An update of a database with strong digests that fails at any write
// leaves it byte for byte as it was, and nothing beside it.
TEST_F(StrongDigestTest, AFailedUpdateLeavesTheDatabaseAndItsEntriesAsTheyWere) {
  const std::string c = DosFile("NEW.COM", "a new program");
  for (FaultOp op : {FAULT_OPEN, FAULT_WRITE, FAULT_FLUSH, FAULT_CLOSE, FAULT_RENAME}) {
    SCOPED_TRACE(op);
    // A new database for each operation, since the round before ended with an update that
    // succeeded.
    const std::string before = Create(1);
    int n = 1;
    // Fails the first call of the operation, then the second, and so on, until the update succeeds
    // in spite of the fault set. A failed round leaves the database unchanged, so the next one
    // starts from the same state.
    for (;; ++n) {
      // Ends the test if the update never succeeds.
      ASSERT_LT(n, 50);
      FingerRead r(db().c_str());
      ASSERT_EQ(1, r.LoadOptions(Password));
      W32FileReadOnly f(c.c_str(), -1);
      FaultReset();
      // Set after the reader is open and the options are loaded, so the count covers the calls of
      // UpdateNew and not those before it.
      FaultFailNth(op, n);
      const int done = r.UpdateNew(f);
      // Cleared before the checks, which need working file calls themselves.
      FaultReset();
      // Also checked after the successful round: no temporary file may stay beside the database.
      for (const std::string& e : Entries(scratch.Native("db"))) EXPECT_EQ("FINGERP.SNF", e);
      if (done) break;
      EXPECT_EQ(before, scratch.Read("db/FINGERP.SNF")) << "call " << n;
    }
    FingerRead r(db().c_str());
    ASSERT_EQ(1, r.LoadOptions(Password));
    // The two files from Create and the new one.
    EXPECT_EQ(r.Content().files.parsed, 3u);
    EXPECT_EQ(r.StrongHolds(c.c_str(), Now(c).digest), 1);
  }
}

}  // namespace
