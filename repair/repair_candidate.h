// The candidate of a file repair: a rebuilt copy of the file, written under
// the file's side name (RepairRead::CalcBackupFilename), checked against the
// recorded repair checksum and, when it matches, swapped in for the file.
// An analysis (analyse_only) only asks whether the checksum would match: its
// candidate is never written anywhere, the checksum is folded from the bytes
// as they would be written, so the checked tree is left as it is (also when
// it cannot be written to).
//
// The swap moves three files through an exclusive "RRR" temporary file made
// in the file's own directory (never in a directory others may write):
//   candidate -> swap name, file -> side name, swap name -> file's path,
// then the changed file under the side name is deleted. When the last move
// fails, the changed file is moved back to the path and the repair fails; it
// is never deleted unless the candidate stands at the path.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fingerprint/signature.h"

class File;
class RepairRead;

class RepairCandidate {
 public:
  // Makes the side name and creates the candidate there; valid = 0 when it
  // cannot be created. With analyse_only nothing is named or created.
  RepairCandidate(RepairRead& reader, File& file, int analyse_only);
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
  // file (closed on the way) and side_name (260 bytes) receives the side
  // name. The candidate is gone afterwards in every case but one: when the
  // changed file cannot be moved back after a failed last move, both stay.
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
