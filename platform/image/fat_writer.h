// Rewrites one file of a FAT12, FAT16 or FAT32 volume in place, inside one
// journaled image operation (platform/image/image_journal.h): the file's
// bytes go into its own clusters, its chain is cut (the clusters after its
// new end freed in every FAT) or lengthened (free clusters taken, from
// FAT32's next-free hint on), FAT32's free-cluster count is kept right, and
// its directory entry takes the new size, first cluster and write stamp
// (and the archive attribute, as a written file gets on DOS). Nothing is
// written before every check has passed; a failure half way leaves the
// operation to be undone by its journal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image/fat_volume.h"
#include "platform/image/image_journal.h"

enum FatWriteResult {
  kFatWriteOk = 0,
  kFatWriteDirty,     // the volume's dirty flag is set: it was not closed cleanly, check it first
  kFatWriteNoSpace,   // not enough free clusters for the new size
  kFatWriteNotFound,  // the file's entry is not in its directory
  kFatWriteDamaged,   // the boot sector, the FAT or the file's chain is not sound
  kFatWriteFailed,    // a read or write of the image failed
};

// Whether the volume at [start, ...) of the image says it was not closed
// cleanly: the boot sector's dirty bit, or the "clean" bit of FAT entry 1
// cleared (FAT16, FAT32).
bool FatVolumeDirty(const JournaledImage& image, uint64_t start, int fat_type);

// Replaces the bytes of file (an entry that volume, read from the image at
// start, looked up in the directory parent) with bytes, and stamps its
// entry with the DOS date and time given.
FatWriteResult ReplaceFatFile(JournaledImage& image, uint64_t start, const FatVolume& volume,
                              const FatEntry& parent, const FatEntry& file, const std::string& bytes,
                              uint16_t date, uint16_t time);
