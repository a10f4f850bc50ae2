// Repairing a changed file or sector from the repair database. Where the
// fingerprint database holds the file's strong digest, a repair must give
// back exactly the recorded content: a result that does not match it is
// undone (the file as it was before the repair is put back) and the repair
// reported as failed.
#include <string>

#include "engine/engine.h"
#include "engine/repair_journal.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/signature.h"
#include "fingerprint/strong_digest.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/file_ownership.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "repair/repair_candidate.h"
#include "repair/repair_read.h"

namespace {

// Room for one sector, whatever its size.
const unsigned kSectorRoom = 2048;

// Copies the file at path to a new file beside it; its name in out. The
// copy has the repair candidate's prefix, so that the next run removes it
// with the rest of what a repair ended half way leaves.
bool CopyBeside(const char* path, char* out) {
  // Read as the walk reads it, so that a file of a disk image copies too.
  W32FileReadOnly in(path, -1);
  if (!in.OpenRead()) return false;
  const unsigned long size = in.Size();
  std::FILE* copy = CreateTempStreamBeside(path, kRepairCopyPrefix, out);
  bool ok = copy != nullptr;
  unsigned char piece[16384];
  unsigned long done = 0;
  while (ok && done < size) {
    const unsigned long n = in.Read(piece, sizeof piece);
    if (n == 0) break;
    ok = PlatformFwrite(piece, 1, n, copy) == n;
    done += n;
  }
  ok = ok && done == size;
  in.Close();
  if (copy) ok = PlatformFsync(copy) && PlatformFclose(copy) && ok;
  if (!ok && copy) PlatformRemove(out);
  return ok;
}

// The content digest of the file as it is now; false when it cannot be read.
bool DigestNow(const char* path, unsigned char out[SHA256_SIZE]) {
  W32FileReadOnly file(path, -1);
  ContentHash hash;
  if (!ContentHashOfFile(file, &hash)) return false;
  std::memcpy(out, hash.digest, SHA256_SIZE);
  return true;
}

}  // namespace

int RepairFile(HFINGERFILE* h, const char* path, RF_ERROR* error) {
  W32File* file = new (MEMORY_FAR) W32File(path, -1);
  if (!file) {
    if (error) *error = RF_NO_MEMORY;
    return 0;
  }
  RepairRead* repair = (h && h->read) ? h->read->repair : nullptr;
  FingerRead* finger = (h && h->read) ? h->read->finger : nullptr;
  StrongEntry recorded;
  const bool checked = finger && finger->StrongEntryOf(path, &recorded) && recorded.has_digest;
  int repaired = 0;
  // A run that holds the databases notes the repair beside them, so that
  // the next run recognises what an end half way leaves (the copy below
  // among it). Without the lock (a read-only place) the repair goes on
  // without a note: the program is still replaced in one step.
  char note[260] = {0};
  if (repair && h->lock && finger) BeginRepairNote(finger->path, path, note);
  char before[260] = {0};
  FileOwnership ownership;
  // The file as it is goes aside first, so that a wrong result can be undone.
  const bool kept = checked && GetFileOwnership(path, &ownership) && CopyBeside(path, before);
  if (repair && (!checked || kept)) {
    char backup_name[260] = {0};
    repaired = repair->RepairFile(*file, backup_name, 0);
  }
  delete file;
  if (checked && kept) {
    unsigned char now[SHA256_SIZE];
    if (repaired && !(DigestNow(path, now) && finger->StrongHolds(path, now) == 1)) {
      // Not the recorded bytes: the file goes back to what it was.
      if (PlatformReplace(before, path) == 1) {
        before[0] = 0;
        SetFileOwnership(path, ownership);
      }
      repaired = 0;
    }
    if (before[0]) PlatformRemove(before);
  }
  EndRepairNote(note);
  if (error) *error = repaired ? RF_REPAIRED : RF_FAILED;
  return repaired ? 1 : 0;
}

int RestoreFileAttributes(HFINGERFILE* h, const char* path) {
  FingerRead* finger = (h && h->read) ? h->read->finger : nullptr;
  StrongEntry recorded;
  if (!finger || !path) return 0;
  const std::string name = AttributesLinePath(path);
  if (!finger->StrongEntryOf(name.c_str(), &recorded)) return 0;
  return RestoreAttributes(name.c_str(), recorded.attributes);
}

int RepairSector(HFINGERFILE* h, unsigned short drive, unsigned short cylinder, unsigned short head,
                 unsigned short sector, RS_ERROR* error) {
  RepairRead* repair = (h && h->read) ? h->read->repair : nullptr;
  FingerRead* finger = (h && h->read) ? h->read->finger : nullptr;
  // The sector as it is, to be written back should the repair not give the
  // recorded bytes.
  unsigned char before[kSectorRoom], after[kSectorRoom];
  const unsigned char d = static_cast<unsigned char>(drive);
  const bool kept = finger && finger->HasStrong() && rwabs(2, d, cylinder, head, sector, before) == 0;
  int repaired = repair && (kept || !finger || !finger->HasStrong())
                     ? repair->RepairSector(drive, cylinder, head, sector)
                     : 0;
  if (repaired && kept &&
      (rwabs(2, d, cylinder, head, sector, after) != 0 ||
       finger->StrongSectorHolds(drive, cylinder, head, sector, after) == 0)) {
    rwabs(3, d, cylinder, head, sector, before);
    repaired = 0;
  }
  if (error) *error = repaired ? RS_REPAIRED : RS_FAILED;
  return repaired ? 1 : 0;
}
