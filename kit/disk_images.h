// The library's setting RWABS32_DISKS: which disk image stands behind each
// sector-access drive number, "0x80=C:\IMG\DISK.IMG;0=C:\IMG\FLOPPY.IMG"
// (numbers decimal or hexadecimal with 0x, entries separated by ';').
// Drives 0 and 1 have the geometry of 1.44 MB floppies (2 heads, 18 sectors
// per track), every other drive that of a hard disk (255 heads, 63 sectors
// per track); sectors are 512 bytes.
#pragma once

#include <string>

struct DiskImage {
  std::string path;
  unsigned heads = 0;
  unsigned sectors = 0;  // per track
  unsigned bytes = 512;  // per sector
};

// The image of drive in the setting text, or false when it names none.
bool FindDiskImage(const char* setting, unsigned char drive, DiskImage* out);
