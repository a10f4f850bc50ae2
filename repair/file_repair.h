// File repair: rebuilding a changed COM or EXE program from its record in the
// repair database. The entry points are RepairRead methods (RepairFile,
// RepairCOM, RepairEXE, the strategies RepairAppend, RepairStarter,
// RepairTopsy, RepairEXEInsert, and NearestSynch; repair/repair_read.h).
// This header holds what they share, and the repair checksum for every
// caller that records or checks one.
//
// Each strategy undoes one way code gets attached to a program and builds a
// candidate beside the file (repair/repair_candidate.h; an analysis only
// folds the checksum of the candidate's bytes and writes nothing); only a candidate
// whose repair checksum equals the recorded one ever replaces the file, so
// the strategies can be tried one after another.
#pragma once

#include <cstdint>

#include "fingerprint/signature.h"

class File;
class RepairRead;

// The search window and the copy block.
const unsigned long REPAIR_WINDOW = 1024;

// RepairChecksum, the whole-file checksum every repair record carries, is
// in fingerprint/signature.h.

// Looks for pattern in the file through a 1024-byte window that carries its
// last `length` bytes over to the next read, and answers the file offset of
// the first match in *offset (1), or 0 when there is none. As NearestSynch
// reports them, a match at offset 0 is never found. A window that ends in
// the pattern's first bytes counts as a match there only when it is the
// file's last window: before that, the carried bytes bring the place whole
// into the next window, where it matches or not. A pattern of 1024 bytes or
// more is searched in a window of its length plus 1024 bytes. The file is
// opened, read once up to the match, and left open.
int FindRepairPattern(RepairRead& reader, File& file, unsigned char* pattern, unsigned long length,
                      unsigned long* offset);
