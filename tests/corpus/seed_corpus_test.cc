// The seeds in fuzz/corpus/ are inputs the readers accept, in the form each
// fuzz target takes them (see fuzz/corpus/README.md), so that a short fuzz
// run starts from valid files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/run_settings.h"
#include "fingerprint/finger_read.h"
#include "msgfile/messages.h"
#include "platform/image/fat_volume.h"
#include "platform/image/memory_source.h"
#include "platform/image/partition_map.h"
#include "repair/repair_read.h"
#include "repair/scramble.h"
#include "support/byte_reader.h"
#include "tests/support/scratch_dir.h"

namespace {

// Reads a seed in binary mode, below SENTRINE_SOURCE_DIR or, without it, the current directory. A
// file that cannot be opened gives an empty string rather than an error, so the tests check the
// size before they index into the result.
std::string Seed(const std::string& rel) {
  const char* source = std::getenv("SENTRINE_SOURCE_DIR");
  std::ifstream in(std::string(source ? source : ".") + "/fuzz/corpus/" + rel, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SeedCorpus, FingerprintDatabaseOpens) {
  const std::string seed = Seed("finger_read/sample_fingerprint");
  ASSERT_GT(seed.size(), 1u);
  // The low bit of byte 0 chooses the form the input takes and is no part of the database, which
  // starts at byte 1. That is why substr(1) is what gets written to the scratch file.
  ASSERT_EQ(seed[0] & 1, 0);  // the whole-file form
  ScratchDir dir;
  dir.Write("FINGERP.SNF", seed.substr(1));
  FingerRead* reader = new (MEMORY_FAR) FingerRead(dir.Native("FINGERP.SNF").c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->status, 0);
  delete reader;
}

// The same database with an authentication block under the fuzz target's
// password and 2 PBKDF2 rounds, so that the fuzzer mutates a block that holds.
TEST(SeedCorpus, SealedFingerprintDatabaseVerifiesUnderTheFuzzPassword) {
  const std::string seed = Seed("finger_read/sample_fingerprint_sealed");
  ASSERT_GT(seed.size(), 1u);
  ASSERT_EQ(seed[0] & 1, 0);
  // The sealed seed must be the plain one with 60 bytes added at its end. The 61 taken off is the
  // leading form byte plus those 60: in a seed of 1061 bytes, bytes 1 to 1000 are compared.
  EXPECT_EQ(Seed("finger_read/sample_fingerprint").substr(1), seed.substr(1, seed.size() - 61));
  ScratchDir dir;
  dir.Write("FINGERP.SNF", seed.substr(1));
  FingerRead* reader = new (MEMORY_FAR) FingerRead(dir.Native("FINGERP.SNF").c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->status, 0);
  // The callback supplies the password by filling the global Password and answering 1. Being
  // global, it outlives the reader, hence the reset at the end of the test.
  EXPECT_EQ(reader->LoadOptions([] {
    std::strcpy(Password, "FUZZPASS");
    return 1;
  }),
            1);
  EXPECT_EQ(reader->auth_state, FINGER_AUTH_VALID);
  delete reader;
  ResetConfigForTests();
}

// The seed is kept unscrambled, so the test scrambles it in memory before a reader can open it as
// a file.
TEST(SeedCorpus, RepairDatabaseOpensOnceScrambled) {
  std::string bytes = Seed("repair_read/sample_repair");
  // Guarantees that the checksum at bytes 38 and 39 can be read and that at least one byte follows
  // the 42 that stay plain.
  ASSERT_GT(bytes.size(), 42u);
  // The 16-bit value comes from the header, which is not scrambled, and is put in place before
  // InitDecr and ScrambleBytes run. Keep this order.
  encryption_checksum = DecodeU16(reinterpret_cast<const unsigned char*>(bytes.data()) + 38);
  InitDecr();
  // Only the bytes from offset 42 on are changed. The last argument is the file position of the
  // first of them, so it must move together with the start index and the length.
  ScrambleBytes(reinterpret_cast<unsigned char*>(&bytes[42]), uint32_t(bytes.size() - 42), 42);
  ScratchDir dir;
  dir.Write("GENREP.SNR", bytes);
  RepairRead* reader = new (MEMORY_FAR) RepairRead(dir.Native("GENREP.SNR").c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->valid, 1);
  delete reader;
  // encryption_checksum is global and would otherwise carry this file's value into later tests.
  ResetScrambleForTests();
}

TEST(SeedCorpus, MessageFileOpens) {
  const std::string seed = Seed("messages/messages_drv");
  ASSERT_FALSE(seed.empty());
  // Unlike in the fingerprint seeds, the byte tested here belongs to the message file itself.
  // Nothing is cut off and the seed is written whole.
  ASSERT_EQ(seed[0] & 1, 1);  // taken as the whole file
  ScratchDir dir;
  dir.Write("MESSAGES.DRV", seed);
  Messages* m =
      new (MEMORY_FAR) Messages(dir.Native("MESSAGES.DRV").c_str(), MESSAGES_SECTION_SN, 0, nullptr, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->status, 0);
  char text[256];
  EXPECT_GT(m->GetMessageA(text, 0), 0);
  delete m;
}

TEST(SeedCorpus, ProfileAndListsAreText) {
  const std::string profile = Seed("config/profile");
  ASSERT_FALSE(profile.empty());
  EXPECT_EQ(profile[0], '\0');
  // The one-character string needs its explicit length. A bare "\0" literal would convert to an
  // empty string, which find reports at position 1 at once, and the check would prove nothing.
  EXPECT_NE(profile.find(std::string("\0", 1), 1), std::string::npos);
  EXPECT_NE(profile.find("[sentrine]"), std::string::npos);
  // The backslash is a single byte in the file, and the line must end in CR LF.
  EXPECT_NE(Seed("exclusion_list/exclude_snx").find("C:\\TEMP\r\n"), std::string::npos);
}

// The FAT seeds are the start of a volume; the fuzz target reads the rest
// up to the boot sector's size as zeros, and so does this test.
TEST(SeedCorpus, FatVolumeSeedsOpenAsTheyWereMade) {
  struct Case {
    const char* seed;
    int type;
    std::vector<std::string> root;  // empty: only the boot sector is there
  };
  // The names are in the order the listing must give them. The literal with \xC3\x9F is split in
  // two because a hex escape takes every hex digit that follows: the "e" of "e.txt" would be read
  // as part of it.
  const Case cases[] = {
      {"fat_volume/fat12_tree",
       12,
       {"Dir", "readme.txt", "A long file name.txt",
        "Stra\xC3\x9F"
        "e.txt",
        "HIDDEN.SYS"}},
      {"fat_volume/fat16_tree",
       16,
       {"Dir", "readme.txt", "A long file name.txt",
        "Stra\xC3\x9F"
        "e.txt",
        "HIDDEN.SYS"}},
      {"fat_volume/fat32_boot_sector", 32, {}},
  };
  for (const Case& c : cases) {
    std::string seed = Seed(c.seed);
    // A whole boot sector must be present before its fields at offsets 11, 19 and 32 are read.
    ASSERT_GE(seed.size(), 512u) << c.seed;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(seed.data());
    // A FAT volume has its sector count in 16 bits at offset 19, or, when that is zero, in 32 bits
    // at offset 32.
    const uint64_t total = DecodeU16(b + 19) ? DecodeU16(b + 19) : DecodeU32(b + 32);
    // Sector count times bytes per sector gives the volume's full size: 2880 sectors of 512 bytes
    // make 1474560. The fields are read through b before resize runs. Do not use b afterwards, as
    // the string may have moved.
    seed.resize(size_t(total * DecodeU16(b + 11)), '\0');
    MemorySource source(seed);
    FatVolume vol(source);
    ASSERT_TRUE(vol.valid()) << c.seed;
    EXPECT_EQ(vol.fat_type(), c.type) << c.seed;
    EXPECT_EQ(vol.label(), "SEED") << c.seed;
    // With nothing but a boot sector and zeros behind it there is no root directory worth
    // comparing, so the FAT32 case ends with the type and the label.
    if (c.root.empty()) continue;
    FatListing l;
    ASSERT_EQ(vol.List("", &l), 1) << c.seed;
    std::vector<std::string> names;
    for (const FatEntry& e : l.entries) names.push_back(e.name);
    EXPECT_EQ(names, c.root) << c.seed;
    EXPECT_TRUE(l.skipped.empty()) << c.seed;
  }
}

}  // namespace

TEST(SeedCorpus, PartitionMapSeedsMapAsTheyWereMade) {
  // lettered holds partition numbers in the order DosLetterOrder gives them, so a partition
  // missing from it is one that gets no place in that order.
  struct Case {
    const char* seed;
    PartitionScheme scheme;
    std::vector<std::pair<unsigned, uint64_t>> partitions;  // number, first sector
    std::vector<unsigned> lettered;
  };
  // Logical partitions of an MBR disk count from 5, so 1 is a primary one and 5 and 6 are the two
  // logical ones. In the GPT case partition 2 must be found in the map yet be left out of the
  // letter order.
  const Case cases[] = {
      {"partition_map/mbr_two_logical", SCHEME_MBR, {{1, 2}, {5, 104}, {6, 170}}, {1, 5, 6}},
      {"partition_map/gpt_basic_data", SCHEME_GPT, {{1, 34}, {2, 184}}, {1}},
  };
  for (const Case& c : cases) {
    const std::string seed = Seed(c.seed);
    // 128 KiB are 256 sectors of 512 bytes, so every first sector expected above, up to 184, lies
    // inside the image.
    ASSERT_EQ(seed.size(), 128u * 1024) << c.seed;
    PartitionMap map;
    ReadPartitionMap(MemorySource(seed), &map);
    EXPECT_EQ(map.scheme, c.scheme) << c.seed;
    EXPECT_TRUE(map.notes.empty()) << c.seed;
    std::vector<std::pair<unsigned, uint64_t>> found;
    for (const Partition& p : map.partitions) found.emplace_back(p.number, p.first_sector);
    // Vectors are compared, so the order in which the partitions are found counts as well as their
    // values.
    EXPECT_EQ(found, c.partitions) << c.seed;
    std::vector<unsigned> lettered;
    for (const Partition* p : DosLetterOrder(map)) lettered.push_back(p->number);
    EXPECT_EQ(lettered, c.lettered) << c.seed;
  }
}
