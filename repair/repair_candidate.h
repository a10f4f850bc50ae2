// The candidate of a file repair: a rebuilt copy of the file, written under
// a fresh name beside the file ("<file>.RRR" and six characters, made
// exclusively), checked against the recorded repair checksum and, when it
// matches, synced and renamed over the file in one atomic step (on a
// platform without an atomic replace, the swap of platform/replace_swap.h).
// The changed file is never deleted or moved first, so a run ended at any
// moment leaves the program under its name, changed or repaired; at most
// the unfinished candidate is left beside it.
// An analysis (analyse_only) only asks whether the checksum would match: its
// candidate is never written anywhere, the checksum is folded from the bytes
// as they would be written, so the checked tree is left as it is (also when
// it cannot be written to).
#pragma once

#include <cstdint>
#include <cstdio>

#include "fingerprint/signature.h"

class File;
class RepairRead;

// The prefix of a candidate's name.
const char kRepairCopyPrefix[] = "RRR";

class RepairCandidate {
 public:
  // Creates the candidate beside the file; valid = 0 when it
  // cannot be created. With analyse_only nothing is named or created.
  RepairCandidate(File& file, int analyse_only);
  // Deletes a candidate that was not swapped in.
  ~RepairCandidate();
  RepairCandidate(const RepairCandidate&) = delete;
  RepairCandidate& operator=(const RepairCandidate&) = delete;

  // Appends n bytes; 1 when all were written.
  int Write(const unsigned char* data, unsigned long n);
  // Seeks the open file to `from` and appends up to `count` of its bytes in
  // 1024-byte blocks, stopping at the end of the file. 0 on a failed write.
  int Copy(File& file, unsigned long from, unsigned long count);
  // Appends everything from `from` to the end of the file.
  int CopyToEnd(File& file, unsigned long from);

  // Closes the candidate and compares its repair checksum with `checksum`;
  // a mismatch or an unreadable candidate fails. With analyse_only (as
  // given to the constructor) the answer is then 1; otherwise it replaces the
  // file (closed on the way) and side_name (260 bytes) receives the name
  // the candidate was built under. The candidate is gone afterwards.
  int Finish(File& file, uint32_t checksum, char* side_name);

  int valid;

 private:
  int CloseStream();
  void Discard();  // closes and deletes the candidate

  char side[260];
  std::FILE* out;
  int present;  // the candidate file exists under `side`
  int analyse;  // fold the checksum of the bytes in place of writing them
  RepairChecksumFold folded;
};
