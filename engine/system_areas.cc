#include "engine/system_areas.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "config/run_settings.h"
#include "fingerprint/finger_create.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/signature.h"
#include "fingerprint/strong_digest.h"
#include "platform/disk.h"
#include "platform/disk_geometry.h"
#include "repair/repair_create.h"
#include "support/ascii_fold.h"
#include "support/memory.h"

namespace {

const unsigned char PARTITION_DRIVE = 0x80;

// The hard disk's boot sector is signed once per process, whichever letters
// name it; set before reading so a failure is not retried.
int hard_disk_boot_done = 0;
// ScanSector: calls made so far and the position in directories_to_scan
// (null once the list is used up).
unsigned scan_calls = 0;
const char* scan_cursor = directories_to_scan;

// 2048 bytes filled with values 0..254, the sector read into its start.
unsigned char* ReadWorkBuffer(unsigned char drive, unsigned short cylinder, unsigned short head,
                              unsigned short sector) {
  // The caller must release the result with OrvelLocalFree. Null means either no memory or a
  // failed read.
  unsigned char* buffer = static_cast<unsigned char*>(OrvelLocalMalloc(SECTOR_WORK_BUFFER));
  if (!buffer) return nullptr;
  for (unsigned i = 0; i < SECTOR_WORK_BUFFER; ++i) buffer[i] = static_cast<unsigned char>(std::rand() % 255);
  if (rwabs(2, drive, cylinder, head, sector, buffer) != 0) {
    OrvelLocalFree(buffer);
    return nullptr;
  }
  return buffer;
}

// Records (create) or compares (verify) one sector signed in `signing_mode`.
void SignAndHandle(unsigned char* buffer, int signing_mode, unsigned char mode, HFINGERFILE* h,
                   unsigned short drive, unsigned short cylinder, unsigned short head,
                   unsigned short sector) {
  uint32_t signature = SignSector(buffer, signing_mode);
  if (mode == SECTOR_RECORD) {
    CREATE_FINGER* create = h ? h->create : nullptr;
    if (!create) return;
    if (create->repair) {
      uint32_t checksum = SignSector(buffer, SIGN_CHECKSUM);
      create->repair->AddSector(drive, cylinder, head, sector, buffer, checksum);
      crc = signature;
    }
    StrongEntry entry;  // its content digest, sealed when the database is written
    entry.has_digest = true;
    ContentDigestOf(buffer, FINGER_SECTOR_BYTES, entry.digest);
    if (create->finger) create->finger->AddSector(drive, cylinder, head, sector, signature, &entry);
  } else if (mode == SECTOR_COMPARE) {
    READ_FINGER* read = h ? h->read : nullptr;
    if (read && read->finger) read->finger->CheckSector(h, drive, cylinder, head, sector, signature, buffer);
  }
}

}  // namespace

// Borrows the globals of file signing: Buffer, PassIndex and crc are overwritten, and only the
// signature mode is restored. Clearing PassIndex and crc first keeps the result independent of
// whatever was signed before.
uint32_t SignSector(const unsigned char* sector, int mode) {
  int32_t saved_mode = flags.signature_mode;
  flags.signature_mode = mode;
  PassIndex = 0;
  crc = 0;
  std::memcpy(Buffer, sector, SECTOR_SIZE);
  MakeCRC(SECTOR_SIZE, 1);
  flags.signature_mode = saved_mode;
  return crc;
}

int SectorSigningMode(unsigned short drive, unsigned short cylinder, unsigned short head,
                      unsigned short sector) {
  // Must agree with DoPart, which signs this sector with SIGN_CHECKSUM whatever mode is
  // configured; otherwise signatures of the same sector would not be comparable.
  if (drive == PARTITION_DRIVE && cylinder == 0 && head == 0 && sector == 1) return SIGN_CHECKSUM;
  return flags.signature_mode;
}

void DoPart(unsigned char, unsigned char mode, HFINGERFILE* h) {
  unsigned char* buffer = ReadWorkBuffer(PARTITION_DRIVE, 0, 0, 1);
  if (!buffer) return;
  SignAndHandle(buffer, SIGN_CHECKSUM, mode, h, PARTITION_DRIVE, 0, 0, 1);
  OrvelLocalFree(buffer);
}

void DoPartAdd(unsigned char disk, HFINGERFILE* h) { DoPart(disk, SECTOR_RECORD, h); }
void DoPartRepair(unsigned char disk, HFINGERFILE* h) { DoPart(disk, SECTOR_COMPARE, h); }

int FindActiveBoot(unsigned short* cylinder, unsigned short* head, unsigned short* sector,
                   int* table_disagrees) {
  if (table_disagrees) *table_disagrees = 0;
  unsigned char* table = static_cast<unsigned char*>(OrvelLocalMalloc(SECTOR_WORK_BUFFER));
  if (!table) return NO_ACTIVE_PARTITION;
  int error = rwabs(2, PARTITION_DRIVE, 0, 0, 1, table);
  if (error != 0) {
    OrvelLocalFree(table);
    return error;
  }
  int found = 0;
  PartitionEntry active;
  for (unsigned i = 0; i < kPartitionEntries; ++i) {
    const PartitionEntry entry = ReadPartitionEntry(table, i);
    if (!(entry.status & 0x80)) continue;
    active = entry;
    found = 1;
  }
  OrvelLocalFree(table);
  if (!found) return NO_ACTIVE_PARTITION;
  unsigned c = active.start_cylinder, hd = active.start_head, s = active.start_sector;
  // The entry's block number names the volume's first sector whatever the
  // address says: an address that names another sector under the disk's
  // geometry (or the clamped one of a start past cylinder 1023) gives way
  // to it. A table without block numbers keeps its address.
  DiskGeometry g;
  if (active.lba_start != 0 && SectorGeometry(PARTITION_DRIVE, &g.heads, &g.sectors)) {
    const bool clamped = c >= 1023;
    uint64_t named = 0;
    if (clamped || !ChsToLba(g, c, hd, s, &named) || named != active.lba_start) {
      if (!LbaToChs(g, active.lba_start, &c, &hd, &s)) return NO_ACTIVE_PARTITION;
      if (!clamped && table_disagrees) *table_disagrees = 1;
    }
  }
  // Sectors count from 1: an entry with sector 0 names no address.
  if (s == 0) return NO_ACTIVE_PARTITION;
  *cylinder = static_cast<unsigned short>(c);
  *head = static_cast<unsigned short>(hd);
  *sector = static_cast<unsigned short>(s);
  return 0;
}

void DoBoot(char letter, unsigned char mode, HFINGERFILE* h) {
  // A gives 1 and B gives 2, which become drives 0 and 1 with the boot sector at 0/0/1. From C (3)
  // upwards the letter only means the hard disk, and its address comes from the partition table.
  int n = AsciiUpper(static_cast<unsigned char>(letter)) - 0x40;
  if (n < 1) return;
  unsigned short drive, cylinder = 0, head = 0, sector = 1;
  if (n <= 2) {
    drive = static_cast<unsigned short>(n - 1);
  } else {
    if (hard_disk_boot_done) return;
    hard_disk_boot_done = 1;
    if (FindActiveBoot(&cylinder, &head, &sector) != 0) return;
    drive = PARTITION_DRIVE;
  }
  unsigned char* buffer = ReadWorkBuffer(static_cast<unsigned char>(drive), cylinder, head, sector);
  if (!buffer) return;
  SignAndHandle(buffer, flags.signature_mode, mode, h, drive, cylinder, head, sector);
  OrvelLocalFree(buffer);
}

void DoBootAdd(char letter, HFINGERFILE* h) { DoBoot(letter, SECTOR_RECORD, h); }
void DoBootRepair(char letter, HFINGERFILE* h) { DoBoot(letter, SECTOR_COMPARE, h); }

int ScanSector(HFINGERFILE* h, unsigned short& percent, char* text, STATUS&) {
  percent = 0;
  // The first call belongs to the partition sector. It returns 1 even when that is switched off,
  // leaving text unchanged, so the caller goes on to the boot sectors.
  if (scan_calls++ == 0) {
    if (!flags.no_partition) {
      DoPartRepair(1, h);
      std::strcpy(text, "Partition Sector\n");
    }
    return 1;
  }
  if (flags.no_boot || !scan_cursor) return 0;
  if (*scan_cursor == ';') ++scan_cursor;
  char letter = static_cast<char>(AsciiUpper(static_cast<unsigned char>(*scan_cursor)));
  if (letter == 0) return 0;
  DoBootRepair(letter, h);
  std::strcpy(text, "Boot Sector\n");
  // Stops on the separator, which the next call steps over, or becomes null after the last item.
  // For "C;D" the calls return 1 (partition), 1 (C), 1 (D), then 0; D is still reported although
  // DoBoot skips it.
  scan_cursor = std::strchr(scan_cursor, ';');
  return 1;
}

void ResetSystemAreas() {
  hard_disk_boot_done = 0;
  scan_calls = 0;
  scan_cursor = directories_to_scan;
}
