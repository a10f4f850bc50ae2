/*
 * Turns the first sectors of a disk into a list of partitions, with notes on what was left out,
 * and ranks that list for drive letters. ReadPartitionMap looks at sector 0 and goes one of three
 * ways: a volume filling the whole disk, a GUID table, or the four primary slots followed by the
 * extended chain. The readers append to one shared PartitionMap as they go, and DosLetterOrder
 * relies on the order they leave there. FAT kinds come from the MBR type byte alone, while type
 * 0x07 and GPT basic data need a look at the partition's own boot sector.
 */
#include "platform/image/partition_map.h"

#include <cstring>
#include <set>

#include "support/byte_reader.h"
#include "support/crc32.h"

namespace {

typedef unsigned char Sector[kSectorBytes];

const unsigned kTableAt = 0x1BE;
const unsigned kEntryBytes = 16;
const unsigned char kProtective = 0xEE;
// EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 as GPT stores it.
const unsigned char kBasicData[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                      0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};

// The low half is stored first. The cast widens the high half before the shift, since shifting a
// 32-bit value by 32 is undefined.
uint64_t DecodeU64(const unsigned char* p) { return DecodeU32(p) | (uint64_t(DecodeU32(p + 4)) << 32); }

// An lba that passes the check lies within Size(), so the multiplication below it cannot overflow.
// A partial sector at the end counts as absent: 1000 bytes give one readable sector.
bool ReadSector(const BlockSource& disk, uint64_t lba, Sector& out) {
  if (lba >= disk.Size() / kSectorBytes) return false;
  return disk.ReadAt(lba * kSectorBytes, out, kSectorBytes) != 0;
}

bool HasSignature(const Sector& s) { return s[510] == 0x55 && s[511] == 0xAA; }

bool IsExtended(unsigned char type) { return type == 0x05 || type == 0x0F || type == 0x85; }

PartitionKind MbrKind(const BlockSource& disk, const Partition& p) {
  switch (p.type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E: return KIND_FAT;
    case 0x07: {
      // Shared by NTFS and exFAT: the boot sector tells them apart.
      Sector boot;
      // A boot sector that cannot be read gives KIND_OTHER, so the partition stays listed but gets
      // no letter.
      return ReadSector(disk, p.first_sector, boot) && BootSectorKind(boot) == KIND_NTFS ? KIND_NTFS
                                                                                         : KIND_OTHER;
    }
    default: return KIND_OTHER;
  }
}

struct RawEntry {
  unsigned char status, type;
  uint32_t start, count;
};

RawEntry EntryOf(const Sector& s, unsigned slot) {
  // Slot 3 starts at 446 + 48 = 494 and ends at 510, where the signature begins. The slot is not
  // checked here, so callers must keep it below 4.
  const unsigned char* e = s + kTableAt + std::size_t(slot) * kEntryBytes;
  return RawEntry{e[0], e[4], DecodeU32(e + 8), DecodeU32(e + 12)};
}

// A table whose boot flags are all 0x00 or 0x80 (else the sector is no
// partition table), and whether any slot is in use.
bool TableLooksValid(const Sector& s, bool* any_used) {
  *any_used = false;
  for (unsigned slot = 0; slot < 4; ++slot) {
    const RawEntry e = EntryOf(s, slot);
    if (e.status != 0x00 && e.status != 0x80) return false;
    if (e.type != 0 && e.count != 0 && e.start != 0) *any_used = true;
  }
  return true;
}

// [first, first + count) inside [lo, hi).
bool Inside(uint64_t first, uint64_t count, uint64_t lo, uint64_t hi) {
  // first < hi is tested before hi - first, so the subtraction cannot wrap, and first + count is
  // never formed, so it cannot overflow. In [300, 1000) a run at 510 fits with 490 sectors and
  // fails with 491.
  return count > 0 && first >= lo && first < hi && count <= hi - first;
}

void Note(PartitionMap* map, PartitionNote note, unsigned number) {
  map->notes.push_back(PartitionNoteAt{note, number});
}

// The logical drives of the extended partition ext, numbered from 5 in the
// chain's order.
void ReadChain(const BlockSource& disk, const Partition& ext, PartitionMap* map) {
  // ReadMbr has already placed ext inside the disk, so whatever fits [lo, hi) fits the disk too.
  const uint64_t lo = ext.first_sector, hi = ext.first_sector + ext.sectors;
  std::set<uint64_t> seen;
  uint64_t record = lo;
  unsigned number = 5;
  for (;;) {
    // A link with start 0 leads back to lo, which is already in the set. The note carries the
    // number the next drive would have had.
    if (!seen.insert(record).second) {
      Note(map, NOTE_CHAIN_LOOP, number);
      return;
    }
    // The set counts records, not drives, so records without a drive use up the limit too. The
    // 129th distinct record ends the walk before it is read.
    if (seen.size() > kMaxLogicalDrives) {
      Note(map, NOTE_CHAIN_TOO_LONG, number);
      return;
    }
    Sector s;
    if (!ReadSector(disk, record, s) || !HasSignature(s)) {
      Note(map, NOTE_CHAIN_DAMAGED, number);
      return;
    }
    bool have_data = false, have_link = false;
    uint64_t next = 0;
    for (unsigned slot = 0; slot < 4; ++slot) {
      const RawEntry e = EntryOf(s, slot);
      if (e.type == 0 || e.count == 0) continue;
      if (IsExtended(e.type)) {
        // The next record, placed relative to the extended partition.
        if (have_link) continue;
        have_link = true;
        // lo is 64 bits wide, so the sum keeps its true value and a link far past the disk fails
        // the range check instead of wrapping to a small sector.
        next = lo + e.start;
      } else if (!have_data) {
        // The logical drive, placed relative to its own record.
        have_data = true;
        Partition p;
        // The number is taken before the range check, so a rejected drive still uses one up.
        // have_data is set by then as well: no second data entry takes its place, but the record's
        // link is still followed.
        p.number = number++;
        p.first_sector = record + e.start;
        p.sectors = e.count;
        p.type = e.type;
        p.active = e.status == 0x80;
        p.logical = true;
        // A start of 0 would lay the drive over its own record.
        if (e.start == 0 || !Inside(p.first_sector, p.sectors, lo, hi)) {
          Note(map, NOTE_ENTRY_OUTSIDE, p.number);
          continue;
        }
        p.kind = MbrKind(disk, p);
        map->partitions.push_back(p);
      }
    }
    if (!have_link) return;
    if (!Inside(next, 1, lo, hi)) {
      Note(map, NOTE_CHAIN_OUTSIDE, number);
      return;
    }
    record = next;
  }
}

void ReadMbr(const BlockSource& disk, const Sector& s, uint64_t disk_sectors, PartitionMap* map) {
  map->scheme = SCHEME_MBR;
  const Partition* ext = nullptr;
  Partition ext_copy;
  for (unsigned slot = 0; slot < 4; ++slot) {
    const RawEntry e = EntryOf(s, slot);
    if (e.type == 0 || e.count == 0) continue;
    Partition p;
    // The number follows the slot, so an empty or rejected slot leaves a gap.
    p.number = slot + 1;
    p.first_sector = e.start;
    p.sectors = e.count;
    p.type = e.type;
    p.active = e.status == 0x80;
    if (e.start == 0 || !Inside(p.first_sector, p.sectors, 1, disk_sectors)) {
      Note(map, NOTE_ENTRY_OUTSIDE, p.number);
      continue;
    }
    if (IsExtended(e.type)) {
      // DOS follows the first extended partition only.
      if (!ext) {
        // p ends with this pass of the loop, so the entry is copied to outlive it.
        ext_copy = p;
        ext = &ext_copy;
      }
      continue;
    }
    p.kind = MbrKind(disk, p);
    map->partitions.push_back(p);
  }
  // Runs after the loop so that primaries in later slots still come before the logical drives.
  if (ext) ReadChain(disk, *ext, map);
}

struct GptHeader {
  uint64_t my_lba, alternate_lba, first_usable, last_usable, entries_lba;
  uint32_t entry_count, entry_size, entries_crc;
};

// The GPT header at lba and its entry array, both checked: signature, sizes,
// placement inside the disk and both CRCs.
bool ReadGpt(const BlockSource& disk, uint64_t lba, uint64_t disk_sectors, GptHeader* h,
             std::vector<unsigned char>* entries) {
  Sector s;
  if (!ReadSector(disk, lba, s) || std::memcmp(s, "EFI PART", 8) != 0) return false;
  const uint32_t header_size = DecodeU32(s + 12);
  // 92 bytes reach just past entries_crc at offset 88, the last field read here. The upper bound
  // keeps the CRC inside the one sector that was read.
  if (header_size < 92 || header_size > kSectorBytes) return false;
  const uint32_t stored_crc = DecodeU32(s + 16);
  Sector zeroed;
  std::memcpy(zeroed, s, kSectorBytes);
  // The header's CRC is defined with its own four bytes as zero, so they are cleared in a copy.
  std::memset(zeroed + 16, 0, 4);
  if (Crc32Update(0, zeroed, header_size) != stored_crc) return false;
  h->my_lba = DecodeU64(s + 24);
  h->alternate_lba = DecodeU64(s + 32);
  h->first_usable = DecodeU64(s + 40);
  h->last_usable = DecodeU64(s + 48);
  h->entries_lba = DecodeU64(s + 72);
  h->entry_count = DecodeU32(s + 80);
  h->entry_size = DecodeU32(s + 84);
  h->entries_crc = DecodeU32(s + 88);
  if (h->my_lba != lba || h->first_usable > h->last_usable || h->last_usable >= disk_sectors) return false;
  if (h->entry_size < 128 || h->entry_size % 8 != 0) return false;
  // Two 32-bit factors cannot overflow 64 bits, and the limit applies before anything is
  // allocated. 16 entries of 128 bytes make 2048 bytes, or 4 sectors.
  const uint64_t bytes = uint64_t(h->entry_count) * h->entry_size;
  if (bytes > kMaxGptEntryBytes) return false;
  const uint64_t array_sectors = (bytes + kSectorBytes - 1) / kSectorBytes;
  // Inside refuses a count of 0, so an empty array is checked as if it took one sector.
  if (h->entries_lba < 2 || !Inside(h->entries_lba, array_sectors ? array_sectors : 1, 2, disk_sectors))
    return false;
  entries->assign(static_cast<size_t>(bytes), 0);
  if (bytes && !disk.ReadAt(h->entries_lba * kSectorBytes, entries->data(), entries->size())) return false;
  return Crc32Update(0, entries->data(), entries->size()) == h->entries_crc;
}

void ReadGptEntries(const BlockSource& disk, const GptHeader& h, const std::vector<unsigned char>& entries,
                    PartitionMap* map) {
  static const unsigned char kUnused[16] = {0};
  for (uint32_t i = 0; i < h.entry_count; ++i) {
    const unsigned char* e = entries.data() + size_t(i) * h.entry_size;
    // An all-zero type marks an unused entry. It still counts in the numbering: used entries at
    // index 0 and 2 become partitions 1 and 3.
    if (std::memcmp(e, kUnused, 16) == 0) continue;
    Partition p;
    p.number = i + 1;
    std::memcpy(p.type_guid, e, 16);
    const uint64_t first = DecodeU64(e + 32), last = DecodeU64(e + 40);
    if (first < h.first_usable || last < first || last > h.last_usable) {
      Note(map, NOTE_ENTRY_OUTSIDE, p.number);
      continue;
    }
    p.first_sector = first;
    // last is inclusive, so 40 to 99 makes 60 sectors.
    p.sectors = last - first + 1;
    if (std::memcmp(p.type_guid, kBasicData, 16) == 0) {
      Sector boot;
      if (ReadSector(disk, first, boot)) p.kind = BootSectorKind(boot);
    }
    map->partitions.push_back(p);
  }
}

void ReadGuidTable(const BlockSource& disk, uint64_t disk_sectors, PartitionMap* map) {
  map->scheme = SCHEME_GPT;
  GptHeader primary, backup;
  std::vector<unsigned char> primary_entries, backup_entries;
  const bool primary_ok = ReadGpt(disk, 1, disk_sectors, &primary, &primary_entries);
  // A sound primary says where its backup lies; otherwise the disk's last sector is tried. Sector
  // 0 has been read by now, so disk_sectors is at least 1.
  const uint64_t backup_lba = primary_ok ? primary.alternate_lba : disk_sectors - 1;
  const bool backup_ok = ReadGpt(disk, backup_lba, disk_sectors, &backup, &backup_entries);
  if (primary_ok) {
    if (!backup_ok) Note(map, NOTE_GPT_BACKUP_BAD, 0);
    ReadGptEntries(disk, primary, primary_entries, map);
  } else if (backup_ok) {
    Note(map, NOTE_GPT_PRIMARY_BAD, 0);
    ReadGptEntries(disk, backup, backup_entries, map);
  } else {
    Note(map, NOTE_GPT_BOTH_BAD, 0);
  }
}

}  // namespace

PartitionKind BootSectorKind(const unsigned char (&s)[kSectorBytes]) {
  if (std::memcmp(s + 3, "NTFS    ", 8) == 0) return KIND_NTFS;
  if (!HasSignature(s) || (s[0] != 0xEB && s[0] != 0xE9)) return KIND_OTHER;
  const unsigned bytes = DecodeU16(s + 11), per_cluster = s[13], reserved = DecodeU16(s + 14), fats = s[16];
  // n & (n - 1) clears the lowest set bit and gives 0 for a power of two: 512 & 511 is 0, while
  // 1536 & 1535 is 1024.
  const bool power_of_two_bytes = bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
  const bool power_of_two_cluster = per_cluster != 0 && (per_cluster & (per_cluster - 1)) == 0;
  if (!power_of_two_bytes || !power_of_two_cluster || reserved == 0 || fats == 0) return KIND_OTHER;
  return KIND_FAT;
}

int ReadPartitionMap(const BlockSource& disk, PartitionMap* out) {
  *out = PartitionMap();
  const uint64_t disk_sectors = disk.Size() / kSectorBytes;
  Sector s;
  if (!ReadSector(disk, 0, s) || !HasSignature(s)) return 1;
  bool any_used = false;
  const bool table = TableLooksValid(s, &any_used);
  // Tested before the table's verdict, because a volume's boot code can lie where the table would
  // be and fail the boot flag check.
  if (!any_used && BootSectorKind(s) != KIND_OTHER) {
    // A volume without a partition table (a floppy, a card formatted whole).
    Partition whole;
    whole.sectors = disk_sectors;
    whole.kind = BootSectorKind(s);
    out->partitions.push_back(whole);
    return 1;
  }
  if (!table) return 1;
  // One protective slot in any position hands the disk to the GPT reader, and the other MBR slots
  // are then not listed.
  for (unsigned slot = 0; slot < 4; ++slot)
    if (EntryOf(s, slot).type == kProtective) {
      ReadGuidTable(disk, disk_sectors, out);
      return 1;
    }
  ReadMbr(disk, s, disk_sectors, out);
  return 1;
}

// The result points into map.partitions, so it holds only while that vector lives unchanged.
const Partition* FindPartition(const PartitionMap& map, unsigned n) {
  for (const Partition& p : map.partitions)
    if (p.number == n) return &p;
  return nullptr;
}

std::vector<const Partition*> DosLetterOrder(const PartitionMap& map) {
  std::vector<const Partition*> order;
  auto lettered = [](const Partition& p) { return p.kind == KIND_FAT || p.kind == KIND_NTFS; };
  if (map.scheme != SCHEME_MBR) {
    for (const Partition& p : map.partitions)
      if (lettered(p)) order.push_back(&p);
    return order;
  }
  const Partition* first = nullptr;
  // An active primary of KIND_OTHER is passed over, and the next loop then falls back to the first
  // lettered primary.
  for (const Partition& p : map.partitions)
    if (!p.logical && lettered(p) && p.active) {
      first = &p;
      break;
    }
  for (const Partition& p : map.partitions)
    if (!first && !p.logical && lettered(p)) first = &p;
  if (first) order.push_back(first);
  for (const Partition& p : map.partitions)
    if (p.logical && lettered(p)) order.push_back(&p);
  // Compared by address, as first points into this same vector.
  for (const Partition& p : map.partitions)
    if (!p.logical && lettered(p) && &p != first) order.push_back(&p);
  return order;
}
