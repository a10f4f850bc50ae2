// The partitions of a disk: the master boot record with its chain of
// extended boot records, or a GUID partition table behind a protective
// MBR. Every field is hostile input: partitions are checked against the
// disk's size, a chain that loops or leaves its extended partition ends the
// map there, and a damaged primary GPT header gives way to the backup. The
// map says what it met on the way (`notes`), so that a caller can name it.
// Sectors are 512 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/block_source.h"

enum PartitionScheme {
  SCHEME_NONE,  // no partition table: the disk holds one volume, or nothing known
  SCHEME_MBR,
  SCHEME_GPT,
};

// What a partition's type says it holds (for GPT, a basic data partition
// is told apart by its boot sector).
enum PartitionKind {
  KIND_FAT,    // FAT12, FAT16 or FAT32
  KIND_NTFS,   // NTFS (type 0x07 with an NTFS boot sector)
  KIND_OTHER,  // anything DOS gives no letter to
};

struct Partition {
  unsigned number = 0;  // MBR slots 1-4, logical drives from 5, GPT entry N; 0 the whole disk
  uint64_t first_sector = 0;
  uint64_t sectors = 0;
  unsigned char type = 0;         // the MBR type byte; 0 for GPT
  unsigned char type_guid[16]{};  // the GPT type as stored; zero for MBR
  bool active = false;            // an MBR boot flag of 0x80
  bool logical = false;           // a logical drive of the extended chain
  PartitionKind kind = KIND_OTHER;
};

// What the map met that a user should hear about.
enum PartitionNote {
  NOTE_ENTRY_OUTSIDE,    // a partition leaves the disk (or the GPT's usable area): left out
  NOTE_CHAIN_LOOP,       // the extended chain comes back to a record it has read: ends there
  NOTE_CHAIN_OUTSIDE,    // the chain leaves its extended partition: ends there
  NOTE_CHAIN_DAMAGED,    // an extended boot record cannot be read or lacks its signature: ends there
  NOTE_CHAIN_TOO_LONG,   // more logical drives than kMaxLogicalDrives: ends there
  NOTE_GPT_PRIMARY_BAD,  // the primary GPT header or its entries are damaged: the backup is used
  NOTE_GPT_BACKUP_BAD,   // the backup GPT is damaged (the primary is used)
  NOTE_GPT_BOTH_BAD,     // neither GPT header can be used: no partitions
};

struct PartitionNoteAt {
  PartitionNote note;
  unsigned number;  // the partition or chain position it concerns (0 when none)
};

struct PartitionMap {
  PartitionScheme scheme = SCHEME_NONE;
  std::vector<Partition> partitions;  // in table order: slots 1-4, then the chain
  std::vector<PartitionNoteAt> notes;
  // With SCHEME_NONE: the disk's first sector is a volume's boot sector,
  // listed as partition 0 spanning the whole disk.
};

const unsigned kSectorBytes = 512;
const unsigned kMaxLogicalDrives = 128;
const unsigned kMaxGptEntryBytes = 1u << 20;  // a larger entry array makes its header unusable

// Reads the map of disk. Never reads outside it; answers 1 (the map may be
// empty, with notes saying why).
int ReadPartitionMap(const BlockSource& disk, PartitionMap* out);

// The partition of number n in map, or null.
const Partition* FindPartition(const PartitionMap& map, unsigned n);

// The partitions DOS gives letters to (KIND_FAT and KIND_NTFS), in the
// order it gives them: the active primary partition (else the first one),
// then the logical drives in chain order, then the other primaries. A GPT's
// in entry order; a disk without a table, its one volume.
std::vector<const Partition*> DosLetterOrder(const PartitionMap& map);

// What a volume's boot sector says it is: KIND_FAT for a FAT boot sector
// (a BIOS parameter block with sane values), KIND_NTFS for NTFS.
PartitionKind BootSectorKind(const unsigned char (&sector)[kSectorBytes]);
