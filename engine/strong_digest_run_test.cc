// Whole create and verify runs with strong digests, on real programs copied
// from the system: the changes the 32-bit signature misses in its default
// mode, a forged change that keeps the signature, attributes, old databases
// and repairs that would not give back the original. POSIX by nature: the
// programs and the permission bits are the host's.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "fingerprint/signature.h"
#include "platform/file.h"
#include "repair/scramble.h"
#include "support/byte_reader.h"
#include "tests/support/test_programs.h"

namespace {

using Strings = std::vector<std::string>;

// A program of the system, or empty when it is not there.
std::string SystemProgram(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class StrongRunTest : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    ls = SystemProgram("/usr/bin/ls");
    cat = SystemProgram("/usr/bin/cat");
    if (ls.size() < 20000 || cat.size() < 20000) GTEST_SKIP() << "no programs to copy in /usr/bin";
  }
  std::string NativeOf(const std::string& name) { return dir.Native("c/" + Native(name)); }
  // A fresh process with no databases and the disk as made.
  void StartOver() {
    NewProcess();
    CreateSettings();
    std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
    std::filesystem::remove(dir.Native("d/GENREP.SNR"));
    MakeDisk(true);
  }
  // The findings that say a file is not as recorded.
  Strings Changed(HFINGERFILE* h) {
    Strings out = List(h, SUM_REPAIRABLE);
    for (const std::string& s : List(h, SUM_NON_REPAIR)) out.push_back(s);
    return out;
  }
  // The signature of a file as a verify run with the recorded settings makes it.
  uint32_t SignatureOf(const std::string& name) {
    W32FileReadOnly f(Dos(name).c_str(), -1);
    EXPECT_EQ(1, SearchFile(f));
    return crc;
  }
  void Flip(const std::string& name, std::size_t at, const std::string& with) {
    std::string bytes = Get(name);
    ASSERT_LE(at + with.size(), bytes.size());
    for (std::size_t i = 0; i < with.size(); ++i) bytes[at + i] = char(bytes[at + i] ^ with[i]);
    Put(name, bytes);
  }

  std::string ls, cat;
};

// The changes a default create run used to miss: bytes between the first
// and last 4096 that turbo never reads, a byte off the sampling grid, and a
// set-user-id bit. Each is found with strong digests, and missed without.
TEST_F(StrongRunTest, TheChangesTheSignatureMissesAreFound) {
  const std::size_t kMiddle = ~std::size_t(0);
  struct Case {
    const char* what;
    const char* name;
    bool cat;            // a copy of cat, else of ls
    std::size_t at;      // where bytes change (kMiddle: the middle of the file)
    std::string change;  // XORed in there; empty: the set-user-id bit is set instead
  };
  const Case cases[] = {
      {"52 bytes overwritten in the middle", "BIN\\LS.EXE", false, kMiddle, std::string(52, '\x5A')},
      {"two bytes at 5000", "BIN\\CAT.DLL", true, 5000, "\x01\x80"},
      {"one byte at 1001", "BIN\\SORT.EXE", false, 1001, "\x04"},
      {"chmod u+s", "BIN\\CP.EXE", true, 0, ""},
  };
  for (int strong : {1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (strong ? "" : ", /NOSTRONG"));
      StartOver();
      std::filesystem::remove_all(dir.Native("c/BIN"));
      Put(c.name, c.cat ? cat : ls);
      ASSERT_EQ(0, chmod(NativeOf(c.name).c_str(), 0755));
      Put("BIN\\OTHER.COM", MakeComProgram(3000, 0x100, 1));
      strong_digest = strong;
      CreateOk();
      if (c.change.empty()) {
        ASSERT_EQ(0, chmod(NativeOf(c.name).c_str(), 04755));
      } else {
        Flip(c.name, c.at == kMiddle ? Get(c.name).size() / 2 : c.at, c.change);
      }
      HFINGERFILE* h = Verify();
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(DatabaseHasStrong(h), strong);
      const Strings found = c.change.empty() ? List(h, SUM_ATTRIBUTES) : Changed(h);
      if (strong) {
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].substr(0, Dos(c.name).size()), Dos(c.name));
        EXPECT_NE(StatusOf(c.name), STATUS_OK);
      } else {
        EXPECT_TRUE(found.empty());
        EXPECT_EQ(StatusOf(c.name), STATUS_OK);
      }
      EXPECT_TRUE(Changed(h).size() + List(h, SUM_ATTRIBUTES).size() == (strong ? 1u : 0u));
      DestroyVerifyEngine(h);
    }
  }
}

// The signature is linear in the bytes it samples: the same change to two
// samples 24 apart cancels out, whatever the key. The strong digest is not
// fooled, with a password or with the /NOPSW key.
TEST_F(StrongRunTest, AChangeThatKeepsTheSignatureIsFound) {
  for (int no_password : {0, 1}) {
    SCOPED_TRACE(no_password ? "/NOPSW" : "password");
    StartOver();
    flags.no_password = no_password;
    if (no_password) std::strcpy(Password, default_signature_key);
    Put("LS.EXE", ls);
    CreateOk();
    const uint32_t before = SignatureOf("LS.EXE");
    const std::size_t step = flags.sample_step;
    std::string change(24 * step + 1, '\0');
    change.front() = change.back() = '\x41';
    Flip("LS.EXE", 100 * step, change);
    EXPECT_EQ(SignatureOf("LS.EXE"), before) << "the forgery keeps the 32-bit signature";
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Changed(h), Strings{"C:\\LS.EXE"});
    DestroyVerifyEngine(h);
  }
}

// Changed attributes are a group of their own; Repair gives the recorded
// ones back, an accept records the new ones.
TEST_F(StrongRunTest, ChangedAttributesAreRestoredOrAccepted) {
  Put("SU.EXE", ls);
  Put("OWN.EXE", cat);
  for (const char* n : {"SU.EXE", "OWN.EXE"}) {
    ASSERT_EQ(0, chmod(NativeOf(n).c_str(), 0755));
  }
  CreateOk();
  ASSERT_EQ(0, chmod(NativeOf("SU.EXE").c_str(), 04755));
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(NativeOf("OWN.EXE").c_str(), 12345, 54321));
  }
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  const Strings lines = List(h, SUM_ATTRIBUTES);
  ASSERT_EQ(lines.size(), root ? 2u : 1u);
  EXPECT_EQ(StatusOf("SU.EXE"), STATUS_ATTRIBUTES);
  EXPECT_TRUE(Changed(h).empty());
  struct stat st;
  ASSERT_EQ(0, stat(NativeOf("SU.EXE").c_str(), &st));
  const std::string su = "C:\\SU.EXE  (attributes: mode 0755 owner " + std::to_string(st.st_uid) + " group " +
                         std::to_string(st.st_gid) + ", now mode 4755 owner " + std::to_string(st.st_uid) +
                         " group " + std::to_string(st.st_gid) + ")";
  EXPECT_NE(std::find(lines.begin(), lines.end(), su), lines.end());
  for (const std::string& line : lines) EXPECT_EQ(RestoreFileAttributes(h, line.c_str()), 1) << line;
  ASSERT_EQ(0, stat(NativeOf("SU.EXE").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  if (root) {
    ASSERT_EQ(0, stat(NativeOf("OWN.EXE").c_str(), &st));
    EXPECT_NE(st.st_uid, 12345u);
  }
  DestroyVerifyEngine(h);

  // Now accepted instead: the next verify finds nothing.
  ASSERT_EQ(0, chmod(NativeOf("SU.EXE").c_str(), 04755));
  h = Verify();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(List(h, SUM_ATTRIBUTES).size(), 1u);
  UF_ERROR error = UF_NONE;
  EXPECT_EQ(UpdateFile(h, List(h, SUM_ATTRIBUTES)[0].c_str(), UT_ATTRIBUTES, &error), 1);
  DestroyVerifyEngine(h);
  h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(List(h, SUM_ATTRIBUTES).empty());
  EXPECT_TRUE(Changed(h).empty());
  DestroyVerifyEngine(h);
}

// A database without the section (made before it, or with /NOSTRONG) is
// read and updated as before: an accept adds no section, and its next
// create does.
TEST_F(StrongRunTest, ADatabaseWithoutTheSectionStaysWithout) {
  Put("LS.EXE", ls);
  strong_digest = 0;
  CreateOk();
  Flip("LS.EXE", 0, "\x01");
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DatabaseHasStrong(h), 0);
  ASSERT_EQ(Changed(h), Strings{"C:\\LS.EXE"});
  UF_ERROR error = UF_NONE;
  EXPECT_EQ(UpdateFile(h, "C:\\LS.EXE", UT_CHANGED, &error), 1);
  DestroyVerifyEngine(h);
  h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DatabaseHasStrong(h), 0);
  EXPECT_TRUE(Changed(h).empty());
  DestroyVerifyEngine(h);
  NewProcess();
  CreateSettings();
  CREATEFINGER code = CF_OK;
  ASSERT_EQ(CreateFinger(CRCName, RecordingCallback, &code, 1), 1);
  h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DatabaseHasStrong(h), 1);
  DestroyVerifyEngine(h);
}

// A repair gives back the recorded regions of a program and checks the
// result by the recorded whole-file checksum, which is linear: two equal
// changes 24 bytes apart elsewhere in the program keep it. The result is
// then not the original, so the repair is undone and fails, and the file is
// left as it was.
TEST_F(StrongRunTest, ARepairThatWouldNotRestoreTheOriginalIsRefused) {
  const std::string com = MakeComProgram(3000, 0x100, 1);
  Put("PROG.COM", com);
  Put("GOOD.COM", com);
  CreateOk();
  std::string infected = InfectAppend(com, false, 700, 7);
  Put("GOOD.COM", infected);
  // Inside the program, where no repair record holds the bytes.
  infected[1500] = char(infected[1500] ^ 0x10);
  infected[1524] = char(infected[1524] ^ 0x10);
  Put("PROG.COM", infected);
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  Strings repairable = List(h, SUM_REPAIRABLE);
  std::sort(repairable.begin(), repairable.end());
  ASSERT_EQ(repairable, (Strings{"C:\\GOOD.COM", "C:\\PROG.COM"}));
  RF_ERROR error = RF_REPAIRED;
  EXPECT_EQ(RepairFile(h, "C:\\PROG.COM", &error), 0);
  EXPECT_EQ(error, RF_FAILED);
  EXPECT_EQ(Get("PROG.COM"), infected);
  EXPECT_EQ(RepairFile(h, "C:\\GOOD.COM", &error), 1);
  EXPECT_EQ(error, RF_REPAIRED);
  EXPECT_EQ(Get("GOOD.COM"), com);
  // Nothing of the undo is left beside the file.
  int beside = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Native("c"))) beside += e.is_regular_file();
  EXPECT_EQ(beside, 2);
  DestroyVerifyEngine(h);
}

// The repair database keeps each sector's bytes, checked by a checksum as
// linear as the signature, and its scrambling is an XOR by position: two
// equal changes 24 bytes apart in a stored sector keep the check. Such a
// repair would write bytes that were never the sector's; it is undone.
TEST_F(StrongRunTest, ASectorRepairThatWouldNotRestoreTheOriginalIsUndone) {
  for (int strong : {1, 0}) {
    SCOPED_TRACE(strong ? "strong" : "/NOSTRONG");
    StartOver();
    strong_digest = strong;
    CreateOk();
    const std::string disk = dir.Read("disk.img");
    const std::string boot = disk.substr(kBootLba * 512, 512);
    // Where the repair database stores the boot sector: found in its plain bytes.
    std::string stored = dir.Read("d/GENREP.SNR");
    std::string plain = stored;
    encryption_checksum = DecodeU16(reinterpret_cast<const unsigned char*>(plain.data()) + 38);
    InitDecr();
    ScrambleBytes(reinterpret_cast<unsigned char*>(&plain[42]), uint32_t(plain.size() - 42), 42);
    const std::size_t at = plain.find(boot);
    ASSERT_NE(at, std::string::npos);
    stored[at + 100] = char(stored[at + 100] ^ 0x21);
    stored[at + 124] = char(stored[at + 124] ^ 0x21);
    dir.Write("d/GENREP.SNR", stored);
    TouchSector("disk.img", kBootLba, 8);
    const std::string touched = dir.Read("disk.img");
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Sectors(h).size(), 1u);
    RS_ERROR error = RS_REPAIRED;
    const int repaired = RepairSector(h, 0x80, 0, 1, 1, &error);
    DestroyVerifyEngine(h);
    if (strong) {
      EXPECT_EQ(repaired, 0);
      EXPECT_EQ(error, RS_FAILED);
      EXPECT_EQ(dir.Read("disk.img"), touched);
    } else {
      // Without the digest the forged bytes are taken for the sector's.
      EXPECT_EQ(repaired, 1);
      EXPECT_NE(dir.Read("disk.img").substr(kBootLba * 512, 512), boot);
    }
  }
}

}  // namespace
#endif  // _WIN32
