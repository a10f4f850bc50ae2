// The heads and sectors per track a hard disk's cylinder/head/sector
// addresses use, told by the disk's own first sectors the way partitioning
// tools tell it: the partition table's entries give each start and end
// twice, as an address and as a logical block number, and those agree for
// one pair only; without such evidence the volume's boot sector says what it
// was formatted for; else 255 heads and 63 sectors. Portable: the callers
// read the sectors (the sector map, the image readers).
#pragma once

#include <cstdint>

struct DiskGeometry {
  unsigned heads = 255;
  unsigned sectors = 63;  // per track
};

enum GeometrySource {
  GEOMETRY_FROM_TABLE,        // the partition table's addresses and block numbers
  GEOMETRY_FROM_BOOT_SECTOR,  // the volume's sectors per track and heads
  GEOMETRY_DEFAULT,           // 255 x 63
};

struct GeometryAnswer {
  DiskGeometry geometry;
  GeometrySource source = GEOMETRY_DEFAULT;
  // The table holds addresses that name other sectors than its block
  // numbers under every geometry.
  bool table_disagrees = false;
};

// One entry of the partition table at byte 0x1BE of a disk's first sector.
struct PartitionEntry {
  unsigned char status = 0;  // bit 7: active
  unsigned char type = 0;    // 0: unused
  unsigned start_cylinder = 0, start_head = 0, start_sector = 0;
  unsigned end_cylinder = 0, end_head = 0, end_sector = 0;
  uint32_t lba_start = 0, lba_count = 0;
};

const unsigned kPartitionEntries = 4;
const unsigned kGeometrySectorBytes = 512;

// Entry i (0 to 3) of the first sector mbr (512 bytes).
PartitionEntry ReadPartitionEntry(const unsigned char* mbr, unsigned i);
// Whether a 512-byte sector ends in 0x55 0xAA.
bool HasBootSignature(const unsigned char* sector);
// The block number of the volume whose boot sector the inference consults:
// the last active entry's start, else the first used entry's; 0 when the
// sector holds no table.
uint32_t GeometryBootSectorLba(const unsigned char* mbr);
// The geometry of a disk from its first sector mbr and, when not null, the
// first sector of its volume (GeometryBootSectorLba, or the disk's first
// sector itself when that is 0). Both are 512 bytes.
GeometryAnswer InferDiskGeometry(const unsigned char* mbr, const unsigned char* boot);
// The same with the sectors read through read (512 bytes of block lba into
// sector; false when it cannot be had): the default geometry when the disk's
// first sector cannot be read.
typedef bool (*GeometrySectorReader)(void* context, uint64_t lba, unsigned char* sector);
GeometryAnswer InferDiskGeometryFrom(GeometrySectorReader read, void* context);

// The block number an address names under g; false when the address lies
// outside g (head past the heads, sector 0 or past the track).
bool ChsToLba(const DiskGeometry& g, unsigned cylinder, unsigned head, unsigned sector, uint64_t* lba);
// The address of a block number under g; false when its cylinder needs more
// than 16 bits.
bool LbaToChs(const DiskGeometry& g, uint64_t lba, unsigned* cylinder, unsigned* head, unsigned* sector);
