/*
 * Checks the disk geometry functions on sectors built in memory, with no real disk. Table and
 * BootSector lay out 512-byte sectors, which go to InferDiskGeometry directly or through
 * MemoryDisk, whose log shows the blocks asked for and their order. The last two tests decode an
 * entry written out byte by byte, so the decoder is checked apart from PutChs, and convert between
 * addresses and block numbers up to the limits.
 */
#include "platform/disk_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Chs {
  unsigned cylinder, head, sector;
};

struct Entry {
  unsigned char status, type;
  Chs start, end;
  uint32_t lba, count;
};

// Sector takes the low six bits of the middle byte and cylinder bits 8 and 9 the two above.
// Cylinder 300, sector 1 gives 0x41, 0x2C: 300 >> 2 is 75, of which 0xC0 keeps 0x40. A cylinder
// above 1023 would lose its upper bits.
void PutChs(unsigned char* p, const Chs& a) {
  p[0] = static_cast<unsigned char>(a.head);
  p[1] = static_cast<unsigned char>((a.sector & 0x3F) | ((a.cylinder >> 2) & 0xC0));
  p[2] = static_cast<unsigned char>(a.cylinder & 0xFF);
}

void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// At most four entries fit: a fifth would start at byte 510, on the signature, and run past the
// end. With signature false the entries stay in place, so only the missing 0x55 0xAA makes the
// difference.
std::vector<unsigned char> Table(const std::vector<Entry>& entries, bool signature = true) {
  std::vector<unsigned char> s(512, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    unsigned char* p = &s[0x1BE + 16 * i];
    p[0] = entries[i].status;
    PutChs(p + 1, entries[i].start);
    p[4] = entries[i].type;
    PutChs(p + 5, entries[i].end);
    PutU32(p + 8, entries[i].lba);
    PutU32(p + 12, entries[i].count);
  }
  if (signature) {
    s[510] = 0x55;
    s[511] = 0xAA;
  }
  return s;
}

// A FAT boot sector formatted for heads x sectors; jump is its first byte.
std::vector<unsigned char> BootSector(unsigned heads, unsigned sectors, unsigned char jump = 0xEB) {
  // Bytes not set below stay zero, the partition table area included, so this can also serve as a
  // disk's first sector that names no partition.
  std::vector<unsigned char> s(512, 0);
  s[0] = jump;
  s[11] = 0x00;  // 512 bytes per sector
  s[12] = 0x02;
  s[13] = 4;
  // Only the low byte of each two-byte field is written, so sectors and heads must stay below 256.
  s[24] = static_cast<unsigned char>(sectors);
  s[26] = static_cast<unsigned char>(heads);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Cylinder 1023 is the highest that ten bits hold, written for blocks no address can reach, so it
// does not tell where the block lies.
const Chs kClamped = {1023, 254, 63};

TEST(DiskGeometry, InferredFromTheTableThenTheBootSectorThenTheDefault) {
  struct Case {
    const char* what;
    std::vector<unsigned char> mbr, boot;  // boot empty: none
    unsigned heads, sectors;
    GeometrySource source;
    bool disagrees;
  };
  // An address names block (cylinder * heads + head) * sectors + sector - 1, and an entry ends at
  // lba + count - 1. In the first row 0/1/1 at block 63 gives 63 sectors under any number of
  // heads; the end, (99 * 16 + 15) * 63 + 62 = 100799 = 63 + 100737 - 1, settles 16 heads. With a
  // clamped end the heads stay open. 0/1/1 at block 100 would need 100 sectors per track, more
  // than a six-bit sector number can count.
  const std::vector<Case> cases = {
      {"cylinder-aligned ends of a 16-head disk",
       Table({{0x80, 6, {0, 1, 1}, {99, 15, 63}, 63, 100737}}),
       {},
       16,
       63,
       GEOMETRY_FROM_TABLE,
       false},
      {"1 MiB-aligned start and an end of a 64 x 32 disk; the boot sector says otherwise",
       Table({{0x80, 6, {1, 0, 1}, {49, 52, 32}, 2048, 100000}}), BootSector(255, 63), 64, 32,
       GEOMETRY_FROM_TABLE, false},
      {"two entries, the second one's end decides",
       Table({{0x00, 6, {0, 1, 1}, kClamped, 63, 1000000},
              {0x80, 6, {20, 0, 1}, {39, 127, 63}, 161280, 161280}}),
       {},
       128,
       63,
       GEOMETRY_FROM_TABLE,
       false},
      {"starts only: the boot sector's heads among those that fit",
       Table({{0x80, 6, {0, 1, 1}, kClamped, 63, 50000000}}), BootSector(240, 63), 240, 63,
       GEOMETRY_FROM_TABLE, false},
      {"starts only and no boot sector: 255 x 63 among those that fit",
       Table({{0x80, 6, {0, 1, 1}, kClamped, 63, 50000000}}),
       {},
       255,
       63,
       GEOMETRY_FROM_TABLE,
       false},
      {"an address that fits no geometry: the boot sector, and the disagreement said",
       Table({{0x80, 6, {0, 1, 1}, {9, 15, 63}, 100, 10000}}), BootSector(16, 63), 16, 63,
       GEOMETRY_FROM_BOOT_SECTOR, true},
      {"an address that fits no geometry and no boot sector",
       Table({{0x80, 6, {0, 1, 1}, {9, 15, 63}, 100, 10000}}),
       {},
       255,
       63,
       GEOMETRY_DEFAULT,
       true},
      {"only clamped addresses give no evidence", Table({{0x80, 6, kClamped, kClamped, 20000000, 1000}}),
       BootSector(64, 32), 64, 32, GEOMETRY_FROM_BOOT_SECTOR, false},
      {"no signature, no table: a volume's own boot sector",
       Table({{0x80, 6, {0, 1, 1}, {99, 15, 63}, 63, 100737}}, false), BootSector(64, 32), 64, 32,
       GEOMETRY_FROM_BOOT_SECTOR, false},
      {"a boot sector that is no FAT boot sector is not asked", Table({}), BootSector(64, 32, 0x33), 255, 63,
       GEOMETRY_DEFAULT, false},
      {"a boot sector with heads out of range is not asked", Table({}), BootSector(0, 32), 255, 63,
       GEOMETRY_DEFAULT, false},
  };
  for (const Case& c : cases) {
    const GeometryAnswer a = InferDiskGeometry(c.mbr.data(), c.boot.empty() ? nullptr : c.boot.data());
    EXPECT_EQ(a.geometry.heads, c.heads) << c.what;
    EXPECT_EQ(a.geometry.sectors, c.sectors) << c.what;
    EXPECT_EQ(a.source, c.source) << c.what;
    EXPECT_EQ(a.table_disagrees, c.disagrees) << c.what;
  }
}

TEST(DiskGeometry, TheBootSectorAskedIsTheActiveEntrysElseTheFirstUsed) {
  EXPECT_EQ(GeometryBootSectorLba(Table({{0, 6, {0, 1, 1}, {}, 63, 9}, {0x80, 6, {}, {}, 4096, 9}}).data()),
            4096u);
  // Type 0 marks the first entry unused, so its start of 77 is passed over.
  EXPECT_EQ(GeometryBootSectorLba(Table({{0, 0, {}, {}, 77, 9}, {0, 6, {}, {}, 2048, 9}}).data()), 2048u);
  EXPECT_EQ(GeometryBootSectorLba(Table({}).data()), 0u);
  EXPECT_EQ(GeometryBootSectorLba(Table({{0x80, 6, {}, {}, 63, 9}}, false).data()), 0u);
}

// A disk in memory, sector by sector; the blocks asked for are noted.
struct MemoryDisk {
  std::vector<std::vector<unsigned char>> sectors;
  std::vector<uint64_t> asked;
  static bool Read(void* context, uint64_t lba, unsigned char* sector) {
    MemoryDisk* d = static_cast<MemoryDisk*>(context);
    // Noted before the check, so refused reads are logged too.
    d->asked.push_back(lba);
    // An empty vector stands for a sector that cannot be read.
    if (lba >= d->sectors.size() || d->sectors[lba].empty()) return false;
    std::memcpy(sector, d->sectors[lba].data(), 512);
    return true;
  }
};

TEST(DiskGeometry, ReadThroughTheCallersSectors) {
  MemoryDisk disk;
  disk.sectors.resize(70);
  disk.sectors[0] = Table({{0x80, 6, {0, 1, 1}, kClamped, 63, 50000000}});
  disk.sectors[63] = BootSector(240, 63);
  GeometryAnswer a = InferDiskGeometryFrom(MemoryDisk::Read, &disk);
  EXPECT_EQ(a.geometry.heads, 240u);
  // Block 63 is known only from the table, so block 0 has to come first.
  EXPECT_EQ(disk.asked, (std::vector<uint64_t>{0, 63}));

  // No table: the first sector is the volume's boot sector.
  disk.sectors[0] = BootSector(64, 32);
  disk.asked.clear();
  a = InferDiskGeometryFrom(MemoryDisk::Read, &disk);
  EXPECT_EQ(a.geometry.heads, 64u);
  EXPECT_EQ(a.source, GEOMETRY_FROM_BOOT_SECTOR);
  // The sector already read serves as the boot sector, with no second read.
  EXPECT_EQ(disk.asked, std::vector<uint64_t>{0});

  // The boot sector cannot be read: the table alone; the first sector
  // cannot be read: the default.
  disk.sectors[0] = Table({{0x80, 6, {0, 1, 1}, kClamped, 63, 50000000}});
  disk.sectors[63].clear();
  EXPECT_EQ(InferDiskGeometryFrom(MemoryDisk::Read, &disk).geometry.heads, 255u);
  disk.sectors[0].clear();
  a = InferDiskGeometryFrom(MemoryDisk::Read, &disk);
  EXPECT_EQ(a.source, GEOMETRY_DEFAULT);
  EXPECT_EQ(a.geometry.heads, 255u);
  EXPECT_EQ(a.geometry.sectors, 63u);
}

TEST(DiskGeometry, PartitionEntryLayout) {
  std::vector<unsigned char> mbr(512, 0);
  // The last four bytes all differ, so a wrong byte order would show in the count, 0x01021000.
  const unsigned char entry[16] = {0x80, 0x01, 0x41, 0x2C, 0x06, 0xFE, 0xFF, 0xFF,
                                   0x3F, 0x00, 0x00, 0x00, 0x00, 0x10, 0x02, 0x01};
  std::memcpy(&mbr[0x1CE], entry, sizeof entry);
  const PartitionEntry e = ReadPartitionEntry(mbr.data(), 1);
  EXPECT_EQ(e.status, 0x80);
  EXPECT_EQ(e.start_cylinder, 300u);
  EXPECT_EQ(e.start_head, 1u);
  EXPECT_EQ(e.start_sector, 1u);
  EXPECT_EQ(e.type, 0x06);
  EXPECT_EQ(e.end_cylinder, 1023u);
  EXPECT_EQ(e.end_head, 254u);
  EXPECT_EQ(e.end_sector, 63u);
  EXPECT_EQ(e.lba_start, 63u);
  EXPECT_EQ(e.lba_count, 0x01021000u);
  EXPECT_EQ(ReadPartitionEntry(mbr.data(), 0).type, 0);
}

TEST(DiskGeometry, AddressesAndBlockNumbers) {
  DiskGeometry standard, small;
  small.heads = 16;
  small.sectors = 63;
  uint64_t lba = 0;
  ASSERT_TRUE(ChsToLba(standard, 1, 0, 1, &lba));
  // 1 * 255 * 63 = 16065 blocks of 512 bytes.
  EXPECT_EQ(lba * 512, 8225280u);
  ASSERT_TRUE(ChsToLba(small, 2, 0, 33, &lba));
  // 2 * 16 * 63 + 32: sectors count from 1, so sector 33 adds 32.
  EXPECT_EQ(lba, 2048u);
  EXPECT_FALSE(ChsToLba(small, 0, 16, 1, &lba)) << "head past the heads";
  EXPECT_FALSE(ChsToLba(small, 0, 0, 0, &lba)) << "sector 0";
  EXPECT_FALSE(ChsToLba(small, 0, 0, 64, &lba)) << "sector past the track";

  unsigned c = 0, h = 0, s = 0;
  ASSERT_TRUE(LbaToChs(small, 2048, &c, &h, &s));
  EXPECT_EQ(std::vector<unsigned>({c, h, s}), std::vector<unsigned>({2, 0, 33}));
  // The last block of cylinder 65535, the highest 16 bits hold; one block more must fail.
  ASSERT_TRUE(LbaToChs(standard, 65536ull * 255 * 63 - 1, &c, &h, &s));
  EXPECT_EQ(std::vector<unsigned>({c, h, s}), std::vector<unsigned>({65535, 254, 63}));
  EXPECT_FALSE(LbaToChs(standard, 65536ull * 255 * 63, &c, &h, &s)) << "a cylinder past 16 bits";
}

}  // namespace
