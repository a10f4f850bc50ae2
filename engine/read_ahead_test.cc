// Reading threads change nothing the walk does: on a fixture tree the
// databases, the callbacks (paths, statuses, percentages, in order) and
// the result lists are the same at 1, 2 and 8 threads, for the create and
// the verify run, in every signature mode, and when the user stops the walk
// part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "engine/read_ahead.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_index.h"
#include "fingerprint/strong_digest.h"
#include "platform/disk.h"
#include "repair/scramble.h"
#include "support/byte_reader.h"
#include "tests/support/test_env.h"
#include "tests/support/test_programs.h"

namespace {

struct RunRecord {
  std::string finger_db;
  std::string repair_db;  // unscrambled, the time-made seed blanked
  std::vector<std::string> events;
  std::vector<std::string> lists;  // verify only
  uint32_t crc_after = 0;
  unsigned short index_after = 0;
  // Used bytes of drive C:, from which the percentages are made, before and
  // after the run: other processes may change them.
  unsigned long used_before = 0, used_after = 0;
};

unsigned long UsedOfC() { return DiskSize(3) - DiskFree(3); }

// The events without their percentages.
std::vector<std::string> Unrated(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const std::string& e : events) out.push_back(e.substr(e.find(' ') + 1));
  return out;
}

class ReadAheadTest : public EngineScene {
 protected:
  // The databases and the temporary files go to a file system of their
  // own, so that the run itself does not change the used bytes of C:.
  void SetUp() override {
    EngineScene::SetUp();
    std::filesystem::create_directories(other.Native("d"));
    std::filesystem::create_directories(other.Native("tmp"));
    SetDrives(("C=" + dir.Native("c") + ";D=" + other.Native("d")).c_str());
    SetEnv("TMP", other.Native("tmp").c_str());
  }
  ScratchDir other{"/dev/shm"};

  std::string Read(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The repair database of a run without system sectors does not depend on
  // the clock once unscrambled and with its seed (made from the time of
  // day) blanked.
  std::string PlainRepair(std::string bytes) {
    if (bytes.size() < 42) return bytes;
    const unsigned short saved = encryption_checksum;
    encryption_checksum = DecodeU16(reinterpret_cast<const unsigned char*>(bytes.data()) + 38);
    InitDecr();
    ScrambleBytes(reinterpret_cast<unsigned char*>(&bytes[42]), uint32_t(bytes.size() - 42), 42);
    encryption_checksum = saved;
    InitDecr();
    bytes[38] = bytes[39] = 0;
    return bytes;
  }

  // Programs of every size class (in one reading, head and tail, larger than
  // one reading), other selected kinds, unselected files, empty files,
  // companions, nested and ignored directories, and more files in one
  // directory than the look-ahead holds.
  void MakeTree() {
    Put("COMMAND.COM", MakeComProgram(3000, 0x100, 1));
    Put("EMPTY.COM", "");
    Put("EMPTY.DLL", "");
    Put("README.TXT", std::string(5000, 'r'));
    Put("DOS\\FORMAT.COM", MakeComProgram(9000, 0x200, 2));
    Put("DOS\\BIG.EXE", MakeExeProgram(2, 0, 0x40, 400000, 3));
    Put("DOS\\MID.EXE", MakeExeProgram(2, 0, 0x40, 60000, 4));
    Put("DOS\\FOO.EXE", MakeExeProgram(2, 0, 0x40, 3000, 5));
    Put("DOS\\FOO.COM", MakeComProgram(500, 0x20, 6));
    Put("DOS\\SUB\\DEEP\\X.SYS", std::string(12000, 's'));
    Put("DOS\\SUB\\Y.BAT", "@echo off\r\n");
    Put("RECYCLED\\GONE.EXE", MakeExeProgram(2, 0, 0x40, 3000, 7));
    Put("SKIP\\Z.COM", MakeComProgram(700, 0x20, 8));
    for (int i = 0; i < 150; ++i) {
      const std::string n = "MANY\\F" + std::to_string(i);
      Put(n + (i % 3 == 0   ? ".COM"
               : i % 3 == 1 ? ".DLL"
                            : ".DAT"),
          i % 3 == 0 ? MakeComProgram(200 + 37 * i, 0x10, unsigned(100 + i))
                     : std::string(100 + 91 * i, char(i)));
    }
    ignore = "C:\\SKIP";
  }

  RunRecord CreateWith(int threads, int stop_after = 0) {
    NewProcess();
    CreateSettings();
    std::strcpy(directories_to_ignore, "C:\\RECYCLED;C:\\SKIP");
    // No system sectors: their records in the repair database are filled
    // from a generator seeded with the time of day, and the walk is what is
    // compared.
    flags.no_partition = 1;
    flags.no_boot = 1;
    ApplyMode();
    read_threads = threads;
    programs_by_content = by_content;
    StopAfter() = stop_after;
    std::filesystem::remove(other.Native("d/FINGERP.SNF"));
    std::filesystem::remove(other.Native("d/GENREP.SNR"));
    CREATEFINGER code = CF_NO_MEMORY;
    EngineEvents().clear();
    const unsigned long used = UsedOfC();
    EXPECT_EQ(CreateFinger(CRCName, RecordingCallback, &code), 1);
    RunRecord r = Record(nullptr);
    r.used_before = used;
    return r;
  }
  RunRecord VerifyWith(int threads, int stop_after = 0) {
    threads_for_verify = threads;
    StopAfter() = 0;
    stop_for_verify = stop_after;
    const unsigned long used = UsedOfC();
    HFINGERFILE* h = Verify();
    RunRecord r = Record(h);
    r.used_before = used;
    if (h) DestroyVerifyEngine(h);
    return r;
  }
  void ApplyNonMaskable() override {
    EngineScene::ApplyNonMaskable();
    read_threads = threads_for_verify;
    programs_by_content = by_content;
    StopAfter() = stop_for_verify;
  }
  void ApplyMode() {
    flags.signature_mode = mode;
    flags.turbo = turbo;
    flags.sample_step = step;
  }

  // So are the strong digests' key and with it the digests: their salt and
  // digests are blanked, the rest (counts, flags, attributes) compared. That
  // the digests are right at any thread count the verify runs tell.
  static void BlankStrongKey(std::string* db) {
    FingerContent c;
    unsigned char* bytes = static_cast<unsigned char*>(OrvelLocalMalloc(unsigned(db->size() + 1)));
    std::memcpy(bytes, db->data(), db->size());
    if (c.Parse(bytes, uint32_t(db->size())) != FINGER_USABLE || !c.strong_pos) return;
    const std::size_t head = c.strong_pos;
    db->replace(head + FINGER_STRONG_SALT_AT, 16, std::string(16, '\0'));
    const std::size_t entries = c.sectors.parsed + c.files.parsed;
    for (std::size_t i = 0; i < entries; ++i)
      db->replace(head + FINGER_STRONG_HEAD + i * FINGER_STRONG_ENTRY + FINGER_STRONG_DIGEST_AT, 32,
                  std::string(32, '\0'));
  }

  RunRecord Record(HFINGERFILE* h) {
    RunRecord r;
    // The authentication block behind FP_END is made over a random salt:
    // the database up to it is compared.
    r.finger_db = Read(other.Native("d/FINGERP.SNF"));
    if (r.finger_db.size() > FINGER_AUTH_SIZE) r.finger_db.resize(r.finger_db.size() - FINGER_AUTH_SIZE);
    BlankStrongKey(&r.finger_db);
    r.repair_db = PlainRepair(Read(other.Native("d/GENREP.SNR")));
    for (const EngineEvent& e : EngineEvents())
      r.events.push_back(std::to_string(e.percent) + " " + std::to_string(e.status) + " " + e.path);
    if (h) {
      for (SUMMARY_TYPE t :
           {SUM_NEW, SUM_REPAIRABLE, SUM_NON_REPAIR, SUM_DELETED, SUM_HIDDEN, SUM_ATTRIBUTES})
        for (const std::string& s : List(h, t)) r.lists.push_back(std::to_string(t) + " " + s);
    }
    r.crc_after = crc;
    r.index_after = PassIndex;
    r.used_after = UsedOfC();
    return r;
  }

  static void ExpectSame(const RunRecord& a, const RunRecord& b, const std::string& what) {
    EXPECT_TRUE(a.finger_db == b.finger_db) << what << ": fingerprint database";
    EXPECT_TRUE(a.repair_db == b.repair_db) << what << ": repair database";

    // The percentages are compared when the used bytes they come from held
    // still through both runs.
    const bool same_total =
        a.used_before == a.used_after && b.used_before == b.used_after && a.used_before == b.used_before;
    if (same_total) {
      EXPECT_EQ(a.events, b.events) << what;
    } else {
      EXPECT_EQ(Unrated(a.events), Unrated(b.events)) << what;
    }
    EXPECT_EQ(a.lists, b.lists) << what;
    EXPECT_EQ(a.crc_after, b.crc_after) << what;
    EXPECT_EQ(a.index_after, b.index_after) << what;
  }

  int threads_for_verify = 0;
  int stop_for_verify = 0;
  int by_content = 0;  // programs_by_content of both runs
  int32_t mode = SIGN_CHECKSUM;
  int32_t turbo = 1;
  uint16_t step = 5;
};

TEST_F(ReadAheadTest, DatabasesCallbacksAndListsAreTheSameAtAnyThreadCount) {
  MakeTree();
  struct Mode {
    int32_t mode, turbo;
    uint16_t step;
  };
  for (Mode m : {Mode{SIGN_CHECKSUM, 1, 5}, Mode{SIGN_CHECKSUM, 0, 1}, Mode{SIGN_WHOLE_SUM, 1, 3},
                 Mode{SIGN_DES, 1, 5}, Mode{SIGN_SIZES, 1, 5}}) {
    mode = m.mode;
    turbo = m.turbo;
    step = m.step;
    const std::string what = "mode " + std::to_string(mode) + " turbo " + std::to_string(turbo);
    SCOPED_TRACE(what);
    const RunRecord one = CreateWith(1);
    ASSERT_GT(one.events.size(), 150u);
    ASSERT_FALSE(one.finger_db.empty());
    ASSERT_FALSE(one.repair_db.empty());
    for (int threads : {2, 8})
      ExpectSame(one, CreateWith(threads), what + ", create at " + std::to_string(threads));

    // Some programs changed, one gone, one new: every list has entries.
    CreateWith(1);
    const std::string format = Get("DOS\\FORMAT.COM");
    Put("DOS\\FORMAT.COM", InfectAppend(format, false, 500, 11));
    Put("MANY\\F3.COM", MakeComProgram(800, 0x10, 77));
    Remove("MANY\\F6.COM");
    Put("MANY\\NEW.EXE", MakeExeProgram(2, 0, 0x40, 2000, 9));
#ifndef _WIN32
    // Content as it was, attributes not: the reading threads take them.
    const std::string dll = dir.Native("c/MANY/F4.DLL");
    std::filesystem::permissions(dll, std::filesystem::perms::set_uid, std::filesystem::perm_options::add);
#endif
    const RunRecord v1 = VerifyWith(1);
    ASSERT_FALSE(v1.lists.empty());
#ifndef _WIN32
    const std::string attributes_line = std::to_string(SUM_ATTRIBUTES) + " C:\\MANY\\F4.DLL  (attributes: ";
    EXPECT_EQ(1, std::count_if(v1.lists.begin(), v1.lists.end(), [&](const std::string& l) {
                return l.compare(0, attributes_line.size(), attributes_line) == 0;
              }));
#endif
    for (int threads : {2, 8})
      ExpectSame(v1, VerifyWith(threads), what + ", verify at " + std::to_string(threads));
    // The tree as it was, for the next mode.
    Put("DOS\\FORMAT.COM", format);
    Put("MANY\\F3.COM", MakeComProgram(200 + 37 * 3, 0x10, 103));
    Put("MANY\\F6.COM", MakeComProgram(200 + 37 * 6, 0x10, 106));
    Remove("MANY\\NEW.EXE");
#ifndef _WIN32
    std::filesystem::permissions(dll, std::filesystem::perms::set_uid, std::filesystem::perm_options::remove);
#endif
  }
}

// Files without a program's extension that are programs by their header:
// the planning thread, which decides what the readers read, and the walk,
// which records, must agree on them.
TEST_F(ReadAheadTest, ProgramsFoundByContentAreTheSameAtAnyThreadCount) {
  MakeTree();
  Put("BIN\\TOOL", "#!/bin/sh\necho a tool\n");
  Put("BIN\\PROG", std::string("\x7f"
                               "ELF",
                               4) +
                       std::string(9000, 'e'));
  Put("BIN\\SETUP.BIN", MakeExeProgram(2, 0, 0x40, 3000, 12));
  Put("BIN\\NOTES", "not a program\n");
  by_content = 1;
  const RunRecord one = CreateWith(1);
  for (const char* program : {"BIN\\TOOL", "BIN\\PROG", "BIN\\SETUP.BIN"})
    EXPECT_EQ(StatusOf(program), STATUS_OK) << program;
  EXPECT_NE(StatusOf("BIN\\NOTES"), STATUS_OK);
  for (int threads : {2, 8}) ExpectSame(one, CreateWith(threads), "create at " + std::to_string(threads));

  CreateWith(1);
  Put("BIN\\TOOL", "#!/bin/sh\necho a changed tool\n");
  Put("BIN\\NEWPROG", "#!/bin/sh\n");
  const RunRecord v1 = VerifyWith(1);
  EXPECT_EQ(v1.lists, (std::vector<std::string>{std::to_string(SUM_NEW) + " C:\\BIN\\NEWPROG",
                                                std::to_string(SUM_NON_REPAIR) + " C:\\BIN\\TOOL"}));
  for (int threads : {2, 8}) ExpectSame(v1, VerifyWith(threads), "verify at " + std::to_string(threads));
}

// More files than the readers may have ahead, and more empty directories
// than the plan may have events ahead: the plan waits for the walk in both
// places and nothing is lost or reordered.
TEST_F(ReadAheadTest, LongLookAheadsOfFilesAndOfDirectoriesKeepTheOrder) {
  MakeTree();
  for (int i = 0; i < ReadAhead::kAheadHashing + 100; ++i)
    Put("WIDE\\W" + std::to_string(i) + (i % 2 ? ".COM" : ".TXT"), std::string(50 + i, char(i)));
  for (int i = 0; i < 4200; ++i)
    std::filesystem::create_directories(dir.Native("c/HOLLOW/D" + std::to_string(i)));
  Put("HOLLOW\\LAST.COM", MakeComProgram(400, 0x10, 12));
  const RunRecord one = CreateWith(1);
  ASSERT_GT(one.events.size(), std::size_t(ReadAhead::kAheadHashing) + 250);
  ExpectSame(one, CreateWith(4), "create");
  Put("WIDE\\W7.COM", MakeComProgram(300, 0x10, 13));
  const RunRecord v1 = VerifyWith(1);
  ASSERT_FALSE(v1.lists.empty());
  ExpectSame(v1, VerifyWith(4), "verify");
}

// A stop from the callback ends the walk at the same file whatever the
// number of threads, and the databases made up to there are the same.
TEST_F(ReadAheadTest, AStopEndsTheWalkAtTheSameFile) {
  MakeTree();
  for (int stop : {1, 5, 40, 120}) {
    SCOPED_TRACE(stop);
    const RunRecord one = CreateWith(1, stop);
    ASSERT_EQ(one.events.size(), std::size_t(stop));
    for (int threads : {2, 8}) ExpectSame(one, CreateWith(threads, stop), "create");
    CreateWith(1);
    const RunRecord v1 = VerifyWith(1, stop);
    for (int threads : {2, 8}) ExpectSame(v1, VerifyWith(threads, stop), "verify");
  }
}

// A reading thread reads two files at once and hashes them side by side:
// for files of sizes around the block, the signature's chunk, the thread's
// reading and the walk's reading, handed over in an order that puts short
// files beside long ones, each job gives what the walk's own reading of the
// file gives (signature, key position, checksum, digest, kept bytes), in
// every signature mode, for the kinds with and without a repair record.
TEST_F(ReadAheadTest, ThreadsThatHashTwoFilesAtOnceGiveTheWalksOwnResults) {
  const unsigned long sizes[] = {0,     1,     63,    600000, 64,     65,     4095,   8192, 8193,
                                 65535, 65536, 65537, 131072, 200001, 262144, 262145, 1000, 300000};
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    std::string bytes(sizes[i], '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = char((k * 131 + i * 7) ^ (k >> 9));
    Put("H\\F" + std::to_string(i) + ".EXE", bytes);
    contents.push_back(bytes);
  }
  struct Mode {
    int32_t mode, turbo;
    uint16_t step;
  };
  for (Mode m : {Mode{SIGN_CHECKSUM, 1, 5}, Mode{SIGN_CHECKSUM, 0, 1}, Mode{SIGN_WHOLE_SUM, 1, 3},
                 Mode{SIGN_DES, 1, 5}, Mode{SIGN_SIZES, 1, 5}}) {
    NewProcess();
    CreateSettings();
    mode = m.mode;
    turbo = m.turbo;
    step = m.step;
    ApplyMode();
    initializearrays();
    for (READ_KIND kind : {READ_SIGN_STRONG, READ_SIGN_CHECKSUM_STRONG}) {
      for (int threads : {1, 3}) {
        const std::string what = "mode " + std::to_string(mode) + " turbo " + std::to_string(turbo) +
                                 " kind " + std::to_string(kind) + " threads " + std::to_string(threads);
        ReadAhead ahead(threads);
        std::vector<ReadJob*> jobs;
        for (std::size_t i = 0; i < contents.size(); ++i)
          jobs.push_back(ahead.Submit(("C:\\H\\F" + std::to_string(i) + ".EXE").c_str(), kind));
        ahead.Flush();
        for (std::size_t i = 0; i < jobs.size(); ++i) {
          ReadJob* job = jobs[i];
          ahead.Wait(job);
          W32File file(job->path, W32FileReadOnly::kSizeOnDemand);
          crc = 0;
          PassIndex = 0;
          uint32_t checksum = 0;
          int checksum_ok = 0;
          const unsigned char* whole = nullptr;
          unsigned long whole_size = 0;
          ContentHash want;
          ASSERT_EQ(SearchFileWithChecksum(file, &checksum, &checksum_ok, &whole, &whole_size, &want), 1);
          EXPECT_EQ(job->signature.signed_ok, 1) << what << " size " << sizes[i];
          EXPECT_EQ(job->signature.crc, crc) << what << " size " << sizes[i];
          EXPECT_EQ(job->signature.index, PassIndex) << what << " size " << sizes[i];
          if (kind == READ_SIGN_CHECKSUM_STRONG) {
            EXPECT_EQ(job->signature.checksum, checksum) << what << " size " << sizes[i];
            EXPECT_EQ(job->signature.checksum_ok, checksum_ok) << what << " size " << sizes[i];
            // Kept when one reading of the walk would have held them.
            EXPECT_EQ(job->has_whole, whole != nullptr) << what << " size " << sizes[i];
            if (job->has_whole) {
              EXPECT_TRUE(std::string(job->whole.begin(), job->whole.end()) == contents[i])
                  << what << " size " << sizes[i];
            }
          }
          unsigned char digest[SHA256_SIZE];
          ContentDigestOf(reinterpret_cast<const unsigned char*>(contents[i].data()), contents[i].size(),
                          digest);
          ASSERT_TRUE(job->hash.ok) << what << " size " << sizes[i];
          EXPECT_EQ(0, std::memcmp(job->hash.digest, digest, SHA256_SIZE)) << what << " size " << sizes[i];
          EXPECT_EQ(0, std::memcmp(want.digest, digest, SHA256_SIZE)) << what << " size " << sizes[i];
          EXPECT_EQ(job->size, sizes[i]) << what;
          ahead.Done(job);
        }
      }
    }
  }
}

TEST(ReadThreads, TheSettingWinsOverTheEnvironmentWhichWinsOverTheChoice) {
  read_threads = 0;
  SetEnv("SENTRINE_THREADS", "3");
  EXPECT_EQ(ReadThreadsFor("C:\\"), 3);
  read_threads = 2;
  EXPECT_EQ(ReadThreadsFor("C:\\"), 2);
  read_threads = 0;
  UnsetEnv("SENTRINE_THREADS");
  const int chosen = ReadThreadsFor("C:\\");
  EXPECT_GE(chosen, 1);
  EXPECT_LE(chosen, kMaxDefaultThreads);
  // Readers that hash may be more, never fewer.
  const int hashing = ReadThreadsFor("C:\\", true);
  EXPECT_GE(hashing, chosen);
  EXPECT_LE(hashing, kMaxDefaultHashingThreads);
}

}  // namespace
