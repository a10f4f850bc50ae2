/*
 * Builds small disk images in memory, damages them in chosen ways and checks the map, notes and
 * letter order that come back. Disk holds the raw bytes and hands a copy to ReadPartitionMap
 * through a MemorySource, so a test can go on changing the image and map it again. Partitions,
 * Notes and Order boil a map down to plain values that compare with one EXPECT_EQ. The MBR tests
 * start from TwoLogicalDrives and the GPT tests from Gpt, except where a test lays out its own
 * disk. GPT images need their entries written before the header, whose checksums cover them.
 */
#include "platform/image/partition_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/image/memory_source.h"
#include "support/byte_reader.h"
#include "support/crc32.h"

namespace {

// A disk of `sectors` zero sectors that tests fill field by field.
struct Disk {
  explicit Disk(unsigned sectors) : bytes(size_t(sectors) * kSectorBytes, '\0') {}
  // The pointer goes into bytes and may run on past the sector, which GptEntry uses to reach
  // entries in the following sectors.
  unsigned char* At(uint64_t lba) { return reinterpret_cast<unsigned char*>(&bytes[lba * kSectorBytes]); }
  void Sign(uint64_t lba) {
    At(lba)[510] = 0x55;
    At(lba)[511] = 0xAA;
  }
  // One 16-byte slot of the table at 0x1BE of sector lba.
  void Entry(uint64_t lba, unsigned slot, unsigned char status, unsigned char type, uint32_t start,
             uint32_t count) {
    // The other bytes of the slot, its cylinder-head-sector addresses, keep what they held, since
    // the reader takes no notice of them.
    unsigned char* e = At(lba) + 0x1BE + 16 * slot;
    e[0] = status;
    e[4] = type;
    EncodeU32(e + 8, start);
    EncodeU32(e + 12, count);
    // Signs on each call, so a test that wants a missing signature must remove it after its last
    // Entry for that sector.
    Sign(lba);
  }
  PartitionMap Map() const {
    MemorySource source(bytes);
    PartitionMap map;
    // The expected 1 holds for damaged disks too: trouble shows in the notes or in an empty map,
    // not in the return value.
    EXPECT_EQ(ReadPartitionMap(source, &map), 1);
    return map;
  }
  std::string bytes;
};

struct Seen {
  unsigned number;
  uint64_t first, sectors;
  bool operator==(const Seen& o) const {
    return number == o.number && first == o.first && sectors == o.sectors;
  }
};

std::vector<Seen> Partitions(const PartitionMap& map) {
  std::vector<Seen> out;
  for (const Partition& p : map.partitions) out.push_back(Seen{p.number, p.first_sector, p.sectors});
  return out;
}

std::vector<PartitionNote> Notes(const PartitionMap& map) {
  std::vector<PartitionNote> out;
  for (const PartitionNoteAt& n : map.notes) out.push_back(n.note);
  return out;
}

// DosLetterOrder gives pointers into map, so the numbers are copied out and the result can outlive
// a temporary map.
std::vector<unsigned> Order(const PartitionMap& map) {
  std::vector<unsigned> out;
  for (const Partition* p : DosLetterOrder(map)) out.push_back(p->number);
  return out;
}

// Two primaries (the second active), an extended partition at 300..999
// with two logical drives: records at 300 and 500, drives at 302 and 510.
Disk TwoLogicalDrives() {
  Disk d(1000);
  d.Entry(0, 0, 0x00, 0x06, 10, 90);
  d.Entry(0, 1, 0x80, 0x0C, 100, 200);
  // 300 + 700 is exactly 1000, the disk's end, so one more sector would push the extended
  // partition out.
  d.Entry(0, 2, 0x00, 0x0F, 300, 700);
  d.Entry(300, 0, 0x00, 0x0E, 2, 100);
  d.Entry(300, 1, 0x00, 0x05, 200, 400);  // next record at 300 + 200
  // Placed relative to its own record, 500 + 10 = 510, whereas the link above counts from the
  // extended partition's start.
  d.Entry(500, 0, 0x00, 0x01, 10, 50);
  return d;
}

}  // namespace

TEST(PartitionMap, PrimariesThenLogicalDrivesInChainOrderAndDosLetters) {
  const PartitionMap map = TwoLogicalDrives().Map();
  EXPECT_EQ(map.scheme, SCHEME_MBR);
  EXPECT_EQ(Partitions(map), (std::vector<Seen>{{1, 10, 90}, {2, 100, 200}, {5, 302, 100}, {6, 510, 50}}));
  EXPECT_TRUE(map.notes.empty());
  EXPECT_TRUE(map.partitions[2].logical);
  EXPECT_EQ(map.partitions[3].type, 0x01);
  // The active primary first, then the logical drives, then the rest.
  EXPECT_EQ(Order(map), (std::vector<unsigned>{2, 5, 6, 1}));
}

TEST(PartitionMap, WithoutAnActivePartitionTheFirstPrimaryComesFirstAndOthersGetNoLetter) {
  Disk d = TwoLogicalDrives();
  d.At(0)[0x1BE + 16] = 0x00;               // slot 2 no longer active
  d.Entry(0, 3, 0x00, 0x83, 1000 - 10, 5);  // a Linux partition: no letter
  d.At(500)[0x1BE + 4] = 0x07;              // the second logical drive: exFAT-or-NTFS, no NTFS boot sector
  const PartitionMap map = d.Map();
  // Partition 6 is missing because its type 0x07 is not backed by an NTFS boot sector yet, and 4
  // because of its type.
  EXPECT_EQ(Order(map), (std::vector<unsigned>{1, 5, 2}));
  // The name at offset 3 is enough: BootSectorKind accepts NTFS without the 0x55 0xAA signature.
  std::memcpy(d.At(510) + 3, "NTFS    ", 8);
  EXPECT_EQ(Order(d.Map()), (std::vector<unsigned>{1, 5, 6, 2}));
  // Index 4 is drive 6, as the list now runs 1, 2, 4, 5, 6.
  EXPECT_EQ(d.Map().partitions[4].kind, KIND_NTFS);
}

TEST(PartitionMap, HostileTablesEndTheMapWithANote) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*damage)(Disk&);
    std::vector<Seen> partitions;
    std::vector<PartitionNote> notes;
  };
  const std::vector<Seen> primaries = {{1, 10, 90}, {2, 100, 200}};
  // The sizes sit one past the limit: 900 + 101, 510 + 491 and 300 + 701 each come to 1001 on a
  // disk of 1000 sectors. Links are relative to sector 300, so a start of 0 goes back to the first
  // record and 700 lands on 1000, just outside. A bad boot flag or a missing signature in sector 0
  // means there is no table at all, hence no partitions and no note.
  const Case cases[] = {
      {"a primary past the disk's end",
       [](Disk& d) { d.Entry(0, 3, 0, 0x06, 900, 101); },
       {{1, 10, 90}, {2, 100, 200}, {5, 302, 100}, {6, 510, 50}},
       {NOTE_ENTRY_OUTSIDE}},
      {"a primary at sector 0",
       [](Disk& d) { d.Entry(0, 0, 0, 0x06, 0, 5); },
       {{2, 100, 200}, {5, 302, 100}, {6, 510, 50}},
       {NOTE_ENTRY_OUTSIDE}},
      {"the second record links back to the first",
       [](Disk& d) { d.Entry(500, 1, 0, 0x05, 0, 10); },
       {{1, 10, 90}, {2, 100, 200}, {5, 302, 100}, {6, 510, 50}},
       {NOTE_CHAIN_LOOP}},
      {"a record links to itself",
       [](Disk& d) { d.Entry(300, 1, 0, 0x05, 0, 10); },
       {{1, 10, 90}, {2, 100, 200}, {5, 302, 100}},
       {NOTE_CHAIN_LOOP}},
      {"a link leaves the extended partition",
       [](Disk& d) { d.Entry(300, 1, 0, 0x05, 700, 10); },
       {{1, 10, 90}, {2, 100, 200}, {5, 302, 100}},
       {NOTE_CHAIN_OUTSIDE}},
      {"a link far past the disk",
       [](Disk& d) { d.Entry(300, 1, 0, 0x05, 0xFFFFFFF0u, 10); },
       {{1, 10, 90}, {2, 100, 200}, {5, 302, 100}},
       {NOTE_CHAIN_OUTSIDE}},
      {"a record without its signature",
       [](Disk& d) { d.At(500)[510] = 0; },
       {{1, 10, 90}, {2, 100, 200}, {5, 302, 100}},
       {NOTE_CHAIN_DAMAGED}},
      {"a logical drive leaves the extended partition",
       [](Disk& d) { d.Entry(500, 0, 0, 0x01, 10, 491); },
       {{1, 10, 90}, {2, 100, 200}, {5, 302, 100}},
       {NOTE_ENTRY_OUTSIDE}},
      {"the extended partition leaves the disk",
       [](Disk& d) { d.Entry(0, 2, 0, 0x0F, 300, 701); },
       primaries,
       {NOTE_ENTRY_OUTSIDE}},
      {"a boot flag that is no boot flag", [](Disk& d) { d.At(0)[0x1BE] = 0x12; }, {}, {}},
      {"no signature", [](Disk& d) { d.At(0)[511] = 0; }, {}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh disk, so damage does not carry over.
    Disk d = TwoLogicalDrives();
    c.damage(d);
    const PartitionMap map = d.Map();
    EXPECT_EQ(Partitions(map), c.partitions) << c.what;
    EXPECT_EQ(Notes(map), c.notes) << c.what;
  }
}

TEST(PartitionMap, AChainLongerThanTheLimitEndsAtTheLimit) {
  // 133 records, five more than the limit, so the walk must be cut off rather than run out of
  // links.
  const unsigned records = kMaxLogicalDrives + 5;
  Disk d(2 * records + 10);
  d.Entry(0, 0, 0, 0x05, 2, 2 * records + 2);
  for (unsigned i = 0; i < records; ++i) {
    // Record i sits at 2 + 2i with its one-sector drive right behind it, and its link leads to 2 +
    // 2(i + 1), counted from the extended partition at 2.
    d.Entry(2 + 2 * i, 0, 0, 0x06, 1, 1);
    d.Entry(2 + 2 * i, 1, 0, 0x05, 2 * (i + 1), 2);
  }
  const PartitionMap map = d.Map();
  EXPECT_EQ(map.partitions.size(), kMaxLogicalDrives);
  // Logical numbers start at 5, so the 128th drive is 132.
  EXPECT_EQ(map.partitions.back().number, 4 + kMaxLogicalDrives);
  EXPECT_EQ(Notes(map), std::vector<PartitionNote>{NOTE_CHAIN_TOO_LONG});
}

TEST(PartitionMap, AVolumeWithoutATableIsTheWholeDisk) {
  Disk d(64);
  // s points into d.bytes, which keeps its size, so it can still be used for the change after the
  // first Map().
  unsigned char* s = d.At(0);
  s[0] = 0xEB;
  EncodeU16(s + 11, 512);
  s[13] = 4;
  EncodeU16(s + 14, 1);
  s[16] = 2;
  d.Sign(0);
  PartitionMap map = d.Map();
  EXPECT_EQ(map.scheme, SCHEME_NONE);
  EXPECT_EQ(Partitions(map), (std::vector<Seen>{{0, 0, 64}}));
  EXPECT_EQ(Order(map), std::vector<unsigned>{0});
  // Sectors per cluster that are no power of two: not a volume.
  s[13] = 3;
  EXPECT_TRUE(d.Map().partitions.empty());
}

namespace {

// A GPT disk of 200 sectors: primary header at 1 with entries at 2..5,
// backup entries at 194..197 and header at 199; usable 34..193.
const unsigned kGptSectors = 200;

// Call it after the entries at entries_at are final, since it stores their CRC. The 64-bit fields
// get only their low halves; the high halves stay zero from the blank disk.
void WriteHeader(Disk& d, uint64_t at, uint64_t other, uint64_t entries_at) {
  unsigned char* h = d.At(at);
  std::memcpy(h, "EFI PART", 8);
  EncodeU32(h + 8, 0x00010000);
  EncodeU32(h + 12, 92);
  EncodeU32(h + 24, uint32_t(at));
  EncodeU32(h + 32, uint32_t(other));
  EncodeU32(h + 40, 34);
  EncodeU32(h + 48, 193);
  EncodeU32(h + 72, uint32_t(entries_at));
  EncodeU32(h + 80, 16);
  EncodeU32(h + 84, 128);
  EncodeU32(h + 88, Crc32Update(0, d.At(entries_at), 16 * 128));
  // Zeroed first because the header's CRC counts its own field as zero. This also lets the
  // function run again over a header it has already written.
  EncodeU32(h + 16, 0);
  EncodeU32(h + 16, Crc32Update(0, h, 92));
}

void GptEntry(Disk& d, uint64_t entries_at, unsigned index, const unsigned char* type, uint64_t first,
              uint64_t last) {
  // index counts from 0, while the map numbers entries from 1.
  unsigned char* e = d.At(entries_at) + 128 * index;
  std::memcpy(e, type, 16);
  EncodeU32(e + 32, uint32_t(first));
  EncodeU32(e + 40, uint32_t(last));
}

const unsigned char kBasic[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                  0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
const unsigned char kLinux[16] = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                                  0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4};

Disk Gpt() {
  Disk d(kGptSectors);
  d.Entry(0, 0, 0, 0xEE, 1, kGptSectors - 1);
  // Both arrays get the same entries, so the backup yields the same partitions as the primary.
  // Index 1 stays empty to show that numbers follow the entry's place, and the second partition
  // ends on 193, the last usable sector.
  for (uint64_t entries : {2u, 194u}) {
    GptEntry(d, entries, 0, kBasic, 40, 99);
    GptEntry(d, entries, 2, kLinux, 100, 193);
  }
  WriteHeader(d, 1, 199, 2);
  WriteHeader(d, 199, 1, 194);
  // The first partition holds a FAT boot sector.
  unsigned char* boot = d.At(40);
  boot[0] = 0xEB;
  EncodeU16(boot + 11, 512);
  boot[13] = 1;
  EncodeU16(boot + 14, 1);
  boot[16] = 2;
  d.Sign(40);
  return d;
}

}  // namespace

TEST(PartitionMap, GptEntriesByNumberWithTheBackupUsedWhenThePrimaryIsDamaged) {
  struct Case {
    const char* what;
    void (*damage)(Disk&);
    std::vector<PartitionNote> notes;
    bool partitions;
  };
  // Flipping byte 40 turns first usable 34 into 35, still a plausible value, so only the header's
  // CRC gives it away. Byte 33 of sector 2 lies in an entry, which the header's CRC does not cover
  // but the array's does. Sector 195 is the second sector of the backup array.
  const Case cases[] = {
      {"both sound", [](Disk&) {}, {}, true},
      {"primary header CRC", [](Disk& d) { d.At(1)[40] ^= 1; }, {NOTE_GPT_PRIMARY_BAD}, true},
      {"primary signature", [](Disk& d) { d.At(1)[0] = 'X'; }, {NOTE_GPT_PRIMARY_BAD}, true},
      {"primary entries", [](Disk& d) { d.At(2)[33] ^= 1; }, {NOTE_GPT_PRIMARY_BAD}, true},
      {"primary entries past the disk's end",
       [](Disk& d) {
         // The header sound but its entry array placed past the disk.
         EncodeU32(d.At(1) + 72, 250);
         // The CRC is made right again so that the array's placement, not the checksum, is what
         // rejects this header.
         EncodeU32(d.At(1) + 16, 0);
         EncodeU32(d.At(1) + 16, Crc32Update(0, d.At(1), 92));
       },
       {NOTE_GPT_PRIMARY_BAD},
       true},
      {"backup entries", [](Disk& d) { d.At(195)[0] ^= 1; }, {NOTE_GPT_BACKUP_BAD}, true},
      {"both",
       [](Disk& d) {
         d.At(1)[40] ^= 1;
         d.At(199)[40] ^= 1;
       },
       {NOTE_GPT_BOTH_BAD},
       false},
  };
  for (const Case& c : cases) {
    Disk d = Gpt();
    c.damage(d);
    const PartitionMap map = d.Map();
    EXPECT_EQ(map.scheme, SCHEME_GPT) << c.what;
    EXPECT_EQ(Notes(map), c.notes) << c.what;
    if (!c.partitions) {
      EXPECT_TRUE(map.partitions.empty()) << c.what;
      continue;
    }
    // The same result is expected whichever copy was used: 40 to 99 is 60 sectors and 100 to 193
    // is 94.
    EXPECT_EQ(Partitions(map), (std::vector<Seen>{{1, 40, 60}, {3, 100, 94}})) << c.what;
    EXPECT_EQ(map.partitions[0].kind, KIND_FAT) << c.what;
    EXPECT_EQ(map.partitions[1].kind, KIND_OTHER) << c.what;
    EXPECT_EQ(Order(map), std::vector<unsigned>{1}) << c.what;
  }
}

TEST(PartitionMap, GptEntriesOutsideTheUsableSectorsAreLeftOut) {
  Disk d = Gpt();
  GptEntry(d, 2, 5, kBasic, 20, 30);    // before first usable
  GptEntry(d, 2, 6, kBasic, 150, 194);  // past last usable
  GptEntry(d, 2, 7, kBasic, 120, 110);  // ends before it starts
  // Renews both CRCs after the new entries. Without it the primary would be refused and the
  // untouched backup, which lacks these three entries, would be read instead.
  WriteHeader(d, 1, 199, 2);
  const PartitionMap map = d.Map();
  EXPECT_EQ(Partitions(map), (std::vector<Seen>{{1, 40, 60}, {3, 100, 94}}));
  EXPECT_EQ(Notes(map),
            (std::vector<PartitionNote>{NOTE_ENTRY_OUTSIDE, NOTE_ENTRY_OUTSIDE, NOTE_ENTRY_OUTSIDE}));
  // Indexes 5 and 7 are reported as entries 6 and 8.
  EXPECT_EQ(map.notes[0].number, 6u);
  EXPECT_EQ(map.notes[2].number, 8u);
}
