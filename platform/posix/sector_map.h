// SENTRINE_DISKS: which block device or disk image stands behind each
// sector-access drive number (0 A:, 1 B:, 2 C: as a volume, 0x80 + n hard
// disk n), and the geometry its cylinder/head/sector addresses use.
//
//   SENTRINE_DISKS="0x80=/dev/sda;0=/srv/floppy.img;0x81,16,63=/srv/old.img"
//
// Entries are separated by ';'. The key is the drive number (decimal, or
// hexadecimal with 0x), optionally followed by ",HEADS,SECTORS" or
// ",HEADS,SECTORS,BYTES" (bytes per sector 128 to 2048, a power of two;
// heads 1 to 256, sectors per track 1 to 255). Without a geometry, drives 0
// and 1 are 1.44 MB floppies (2 heads, 18 sectors), drive 2 has 255 heads and
// 63 sectors, and a hard disk (0x80 and up) the geometry its first sectors
// tell (platform/disk_geometry.h), asked afresh on every call; sectors are
// 512 bytes. A path of the
// form "X:..." is translated like any DOS path. An entry that does not parse
// maps nothing; an unmapped drive fails every transfer.
//
// The variable is read on every call, so a change made with setenv takes
// effect at once.
#pragma once

#include <string>

struct SectorDrive {
  std::string path;  // host path of the device or image
  unsigned heads = 0;
  unsigned sectors = 0;  // per track
  unsigned bytes = 0;    // per sector
};

// The mapping of drive, or false when it has none.
bool FindSectorDrive(unsigned char drive, SectorDrive* out);
// bytes * ((sector - 1) + sectors * (head + heads * cylinder)), in 64 bits so
// that a far cylinder cannot wrap onto the start of the disk.
unsigned long long SectorOffset(const SectorDrive& d, unsigned cylinder, unsigned head, unsigned sector);
