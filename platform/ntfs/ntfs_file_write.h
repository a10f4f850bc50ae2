// Rewrites one file of an NTFS volume inside one journaled image operation
// (platform/image/image_journal.h): libntfs-3g mounts the volume read-write
// on a device whose writes go into the operation, sets the unnamed data of
// the file to the new bytes (its length changed as needed, the library
// allocating or freeing clusters), stamps its last write time, and unmounts.
// A volume that a hibernated Windows left, whose $LogFile holds changes not
// yet applied, or whose dirty flag is set, is refused before anything is
// written; a failure half way leaves the operation to be undone by its
// journal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image/block_source.h"
#include "platform/image/image_journal.h"

enum NtfsWriteResult {
  kNtfsWriteOk = 0,
  kNtfsWriteHibernated,      // Windows was hibernated (or fast-started) on it
  kNtfsWriteUncleanJournal,  // its $LogFile holds changes not yet applied
  kNtfsWriteDirty,           // its dirty flag is set
  kNtfsWriteNotFound,        // no file at that path
  kNtfsWriteNoSpace,         // not enough free clusters for the new size
  kNtfsWriteFailed,          // the volume does not mount, or a read or write failed
};

// Replaces the data of the file at path ("\DIR\FILE.EXE", as the volume's
// listing names it) of the volume that partition (read through image)
// holds, at start in the image, with bytes.
NtfsWriteResult ReplaceNtfsFile(JournaledImage& image, const BlockSource& partition, uint64_t start,
                                const char* path, const std::string& bytes);
