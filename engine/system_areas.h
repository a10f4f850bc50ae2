// The system areas: the partition sector of the first hard disk and the boot
// sectors of the drives in the run's directory list. The create run records
// each sector's signature in the fingerprint database and the sector itself
// in the repair database (mode 1); the verify run signs it again and lets the
// fingerprint reader compare (mode 2).
//
// Sector addresses are those of rwabs: drive (0 A:, 1 B:, 0x80 the first
// hard disk), cylinder, head, sector (from 1). A sector that cannot be read
// is silently left out.
#pragma once

#include <cstdint>

#include "engine/engine.h"

const unsigned SECTOR_SIZE = 512;
const unsigned SECTOR_WORK_BUFFER = 2048;  // what the repair database keeps
const int SECTOR_RECORD = 1;
const int SECTOR_COMPARE = 2;
// FindActiveBoot's answer when the partition table marks no entry active
// (or the active entry holds no sector number): there is no address to read.
const int NO_ACTIVE_PARTITION = -1;

// The partition sector (0x80, 0, 0, 1); disk is not used.
void DoPart(unsigned char disk, unsigned char mode, HFINGERFILE* h);
void DoPartAdd(unsigned char disk, HFINGERFILE* h);
void DoPartRepair(unsigned char disk, HFINGERFILE* h);  // compares; repairs nothing
// The boot sector of the drive with that letter. A: and B: each time; C: and
// later stand for the active partition of the first hard disk, signed once
// per process.
void DoBoot(char letter, unsigned char mode, HFINGERFILE* h);
void DoBootAdd(char letter, HFINGERFILE* h);
void DoBootRepair(char letter, HFINGERFILE* h);  // compares
// The start of the active partition from the partition table (the last
// active entry wins): its address, or the sector its block number names
// under the disk's geometry when the two differ. 0 with the address; the
// rwabs error when the partition sector cannot be read; NO_ACTIVE_PARTITION
// when there is no address. table_disagrees, when not null, is set to 1
// when the address gave way to the block number.
int FindActiveBoot(unsigned short* cylinder, unsigned short* head, unsigned short* sector,
                   int* table_disagrees = nullptr);

// The signature mode the runs sign a sector in: 2 for the partition sector,
// the run's signature_mode for a boot sector.
int SectorSigningMode(unsigned short drive, unsigned short cylinder, unsigned short head,
                      unsigned short sector);
// The signature of a 512-byte sector in a signature mode; the run's
// signature settings and state are put back afterwards, except crc, which
// holds the result.
uint32_t SignSector(const unsigned char* sector, int mode);

// The once-flag and the sector-check step back to the start of a process.
void ResetSystemAreas();
