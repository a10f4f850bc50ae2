/*
 * Works out a disk's heads and sectors per track from its first sector and a boot sector. Each
 * partition address that comes with a block number is a test: a geometry fits only if it converts
 * every such address to its block. InferDiskGeometryFrom reads the sectors and InferDiskGeometry
 * weighs the evidence, the table before the boot sector. ChsToLba and LbaToChs then convert
 * addresses under a given geometry.
 */
#include "platform/disk_geometry.h"

#include <cstddef>
#include <vector>

#include "support/byte_reader.h"

namespace {

const unsigned kTable = 0x1BE;
const unsigned kEntryBytes = 16;
const unsigned kMaxHeads = 255;
const unsigned kMaxSectors = 63;
// Tools write cylinder 1023 for an address the 10-bit field cannot hold: it
// names no sector.
const unsigned kClampedCylinder = 1023;

// One address the table gives together with its block number.
struct Pair {
  unsigned cylinder, head, sector;
  uint32_t lba;
};

// The cylinder's top two bits sit in bits 6 and 7 of the sector byte. Bytes 0xFE 0x7F 0x05 give
// head 254, sector 63 and cylinder 0x05 | 0x100 = 261.
void Address(const unsigned char* p, unsigned* cylinder, unsigned* head, unsigned* sector) {
  *head = p[0];
  *sector = p[1] & 0x3Fu;
  *cylinder = p[2] | ((p[1] & 0xC0u) << 2);
}

// Sectors count from 1, so sector 0 marks an address that was not filled in.
bool Usable(unsigned cylinder, unsigned sector) { return sector != 0 && cylinder < kClampedCylinder; }

// The pairs of every used entry whose address and block number are filled.
std::vector<Pair> TablePairs(const unsigned char* mbr) {
  std::vector<Pair> pairs;
  for (unsigned i = 0; i < kPartitionEntries; ++i) {
    const PartitionEntry e = ReadPartitionEntry(mbr, i);
    if (e.type == 0 || e.lba_start == 0) continue;
    if (Usable(e.start_cylinder, e.start_sector))
      pairs.push_back({e.start_cylinder, e.start_head, e.start_sector, e.lba_start});
    // The end address names the last block, not the one after it: start 2048 with count 100 pairs
    // it with 2147.
    if (e.lba_count != 0 && Usable(e.end_cylinder, e.end_sector))
      pairs.push_back({e.end_cylinder, e.end_head, e.end_sector, e.lba_start + (e.lba_count - 1)});
  }
  return pairs;
}

// An empty list fits every geometry, so the caller must have at least one pair before asking.
bool Fits(const DiskGeometry& g, const std::vector<Pair>& pairs) {
  for (const Pair& p : pairs) {
    uint64_t lba;
    if (!ChsToLba(g, p.cylinder, p.head, p.sector, &lba) || lba != p.lba) return false;
  }
  return true;
}

bool Same(const DiskGeometry& a, const DiskGeometry& b) {
  return a.heads == b.heads && a.sectors == b.sectors;
}

// Sectors per track and heads of a FAT boot sector, when it is one.
bool BootSectorGeometry(const unsigned char* boot, DiskGeometry* g) {
  // A FAT boot sector starts with a jump, opcode 0xEB or 0xE9. The range checks on the fields keep
  // other code that starts with a jump from passing as a geometry.
  if (!boot || (boot[0] != 0xEB && boot[0] != 0xE9)) return false;
  const unsigned bytes = DecodeU16(boot + 11);
  if (bytes != 512 && bytes != 1024 && bytes != 2048 && bytes != 4096) return false;
  const unsigned sectors = DecodeU16(boot + 24), heads = DecodeU16(boot + 26);
  if (sectors < 1 || sectors > kMaxSectors || heads < 1 || heads > kMaxHeads) return false;
  g->heads = heads;
  g->sectors = sectors;
  return true;
}

}  // namespace

PartitionEntry ReadPartitionEntry(const unsigned char* mbr, unsigned i) {
  const unsigned char* p = mbr + kTable + std::size_t(i) * kEntryBytes;
  PartitionEntry e;
  e.status = p[0];
  Address(p + 1, &e.start_cylinder, &e.start_head, &e.start_sector);
  e.type = p[4];
  Address(p + 5, &e.end_cylinder, &e.end_head, &e.end_sector);
  e.lba_start = DecodeU32(p + 8);
  e.lba_count = DecodeU32(p + 12);
  return e;
}

bool HasBootSignature(const unsigned char* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

uint32_t GeometryBootSectorLba(const unsigned char* mbr) {
  if (!HasBootSignature(mbr)) return 0;
  uint32_t active = 0, first = 0;
  for (unsigned i = 0; i < kPartitionEntries; ++i) {
    const PartitionEntry e = ReadPartitionEntry(mbr, i);
    if (e.type == 0 || e.lba_start == 0) continue;
    if (first == 0) first = e.lba_start;
    // The last active entry wins over earlier ones; without one, the first used entry is taken,
    // and 0 means there is none.
    if (e.status & 0x80) active = e.lba_start;
  }
  return active ? active : first;
}

GeometryAnswer InferDiskGeometry(const unsigned char* mbr, const unsigned char* boot) {
  GeometryAnswer answer;
  DiskGeometry from_boot;
  const bool boot_known = BootSectorGeometry(boot, &from_boot);
  const std::vector<Pair> pairs = HasBootSignature(mbr) ? TablePairs(mbr) : std::vector<Pair>();
  if (!pairs.empty()) {
    // A table whose addresses end on cylinder boundaries fits one pair; one
    // that gives starts only may fit several, and then the boot sector's
    // own geometry, or 255 x 63, decides among them.
    std::vector<DiskGeometry> fitting;
    for (unsigned heads = 1; heads <= kMaxHeads; ++heads)
      for (unsigned sectors = 1; sectors <= kMaxSectors; ++sectors) {
        DiskGeometry g;
        g.heads = heads;
        g.sectors = sectors;
        if (Fits(g, pairs)) fitting.push_back(g);
      }
    if (!fitting.empty()) {
      answer.source = GEOMETRY_FROM_TABLE;
      // Heads rise in the outer loop, so the last fit has the most heads. A lone start at cylinder
      // 0, head 32, sector 33 and block 2048 fits 63 sectors with anything from 33 to 255 heads.
      answer.geometry = fitting.back();
      const DiskGeometry standard;
      for (const DiskGeometry& g : fitting)
        if (Same(g, standard)) answer.geometry = g;
      // This loop runs last so that the boot sector's geometry overrides the standard one, but
      // only if it fits the table too.
      for (const DiskGeometry& g : fitting)
        if (boot_known && Same(g, from_boot)) answer.geometry = g;
      return answer;
    }
    // Stays set even when the boot sector supplies the answer below, so a caller can see that the
    // two conflict.
    answer.table_disagrees = true;
  }
  if (boot_known) {
    answer.source = GEOMETRY_FROM_BOOT_SECTOR;
    answer.geometry = from_boot;
  }
  return answer;
}

GeometryAnswer InferDiskGeometryFrom(GeometrySectorReader read, void* context) {
  unsigned char mbr[kGeometrySectorBytes], boot[kGeometrySectorBytes];
  if (!read(context, 0, mbr)) return GeometryAnswer();
  const uint32_t lba = GeometryBootSectorLba(mbr);
  // With no partition to follow, sector 0 itself is tried as the boot sector, as on an
  // unpartitioned disk.
  if (lba == 0) return InferDiskGeometry(mbr, mbr);
  // A failed read of the boot sector is not fatal: null leaves the table to decide alone.
  return InferDiskGeometry(mbr, read(context, lba, boot) ? boot : nullptr);
}

// With 255 heads and 63 sectors, cylinder 0, head 32, sector 33 gives (0 * 255 + 32) * 63 + 32 =
// 2048. The cylinder has no upper limit here.
bool ChsToLba(const DiskGeometry& g, unsigned cylinder, unsigned head, unsigned sector, uint64_t* lba) {
  if (sector < 1 || sector > g.sectors || head >= g.heads) return false;
  *lba = (static_cast<uint64_t>(cylinder) * g.heads + head) * g.sectors + (sector - 1);
  return true;
}

bool LbaToChs(const DiskGeometry& g, uint64_t lba, unsigned* cylinder, unsigned* head, unsigned* sector) {
  if (g.heads == 0 || g.sectors == 0) return false;
  const uint64_t track = lba / g.sectors;
  const uint64_t c = track / g.heads;
  // Cylinders stay within 16 bits, the width rwabs takes; a block beyond that is refused with the
  // outputs untouched.
  if (c > 0xFFFFu) return false;
  *cylinder = static_cast<unsigned>(c);
  *head = static_cast<unsigned>(track % g.heads);
  *sector = static_cast<unsigned>(lba % g.sectors) + 1;
  return true;
}
