// Building, checking and swapping in the candidate of a file repair.
#include "repair/repair_candidate.h"

#include <cstring>

#include "platform/file.h"
#include "platform/file_ownership.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "repair/file_repair.h"
#include "repair/repair_read.h"

RepairCandidate::RepairCandidate(File& file, int analyse_only)
    : valid(0), out(nullptr), present(0), analyse(analyse_only) {
  side[0] = 0;
  if (analyse) {
    valid = 1;
    return;
  }
  // Made exclusively beside the file, named after it, so that a run ended
  // while it is built leaves a copy the next run can tell for what it is.
  char path[260];
  file.PathName(path);
  path[259] = 0;
  out = CreateTempStreamBeside(path, kRepairCopyPrefix, side);
  if (!out) return;
  present = 1;
  valid = 1;
}

RepairCandidate::~RepairCandidate() { Discard(); }

int RepairCandidate::Write(const unsigned char* data, unsigned long n) {
  if (analyse) {
    if (valid) folded.Add(data, n);
    return valid;
  }
  if (!out) return 0;
  return n == 0 || PlatformFwrite(data, 1, n, out) == n;
}

int RepairCandidate::Copy(File& file, unsigned long from, unsigned long count) {
  // A position beyond the end has nothing to copy.
  if (!file.SeekStart(from)) return 1;
  unsigned char block[REPAIR_WINDOW];
  while (count > 0) {
    const unsigned long want = count < REPAIR_WINDOW ? count : REPAIR_WINDOW;
    const unsigned long got = file.Read(block, want);
    if (got > 0 && !Write(block, got)) return 0;
    if (got < want) break;
    count -= want;
  }
  return 1;
}

int RepairCandidate::CopyToEnd(File& file, unsigned long from) { return Copy(file, from, ~0ul); }

int RepairCandidate::CloseStream() {
  if (!out) return 1;
  const int ok = PlatformFclose(out);
  out = nullptr;
  return ok;
}

void RepairCandidate::Discard() {
  CloseStream();
  if (present) PlatformRemove(side);
  present = 0;
}

int RepairCandidate::Finish(File& file, uint32_t checksum, char* side_name) {
  if (!valid) return 0;
  if (analyse) return folded.Sum() == checksum;
  // A candidate about to replace the file must be on the disk first.
  if (!PlatformFsync(out) || !CloseStream()) {
    Discard();
    return 0;
  }
  W32FileReadOnly* check = new (MEMORY_FAR) W32FileReadOnly(side, -1);
  uint32_t sum = 0;
  const int matched = check && RepairChecksum(*check, &sum) && sum == checksum;
  delete check;
  if (!matched) {
    Discard();
    return 0;
  }

  // The repaired file keeps the changed file's permission bits, owner and
  // group, not those a new file gets; they are set before it takes the
  // name, which it then does in one atomic step: the program is under its
  // name all along, first the changed one, then the repaired one.
  char path[260];
  file.PathName(path);
  path[259] = 0;
  file.Close();
  FileOwnership ownership;
  if (GetFileOwnership(path, &ownership)) SetFileOwnership(side, ownership);
  if (!PlatformReplace(side, path)) {
    Discard();
    return 0;
  }
  present = 0;
  if (side_name) std::strcpy(side_name, side);
  return 1;
}
