// The create run: both database writers, the settings, the system areas and
// the walk, in one call. The two databases are all or nothing: both are
// assembled beside their names first and put in place only when both are
// complete, the repair database first and the fingerprint database last, so
// that a failure in between is undone and the old fingerprint database is
// never replaced before its repair database is.
#include <cctype>
#include <cstring>

#include "config/run_settings.h"
#include "engine/accept_pair.h"
#include "engine/engine.h"
#include "engine/system_areas.h"
#include "engine/walkers.h"
#include "fingerprint/finger_create.h"
#include "fingerprint/signature.h"
#include "platform/database_lock.h"
#include "platform/disk.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "repair/repair_create.h"
#include "support/ascii_fold.h"

CREATE_DETAIL create_detail = CD_NONE;

namespace {

// Frees the handle and what it holds. A writer given up here leaves nothing
// on disk.
void FreeCreateHandle(HFINGERFILE* h) {
  if (!h) return;
  if (h->create) {
    if (h->create->repair) h->create->repair->Discard();
    if (h->create->finger) h->create->finger->Discard();
    delete h->create->repair;
    delete h->create->finger;
    delete h->create;
  }
  ReleaseDatabaseLock(h->lock);
  delete h;
}

int Fail(HFINGERFILE* h, CREATEFINGER code, CREATE_DETAIL detail, CREATEFINGER* result) {
  FreeCreateHandle(h);
  create_detail = detail;
  if (result) *result = code;
  return 0;
}

CREATE_DETAIL FingerDetail(const FingerCreate& f) {
  return f.failure == FC_FAIL_TOO_MANY ? CD_TOO_MANY : CD_WRITE;
}

// Every drive letter of the list once per entry, in list order.
void SignBootSectors(HFINGERFILE* h) {
  for (const char* cursor = directories_to_scan;;) {
    if (*cursor == ';') ++cursor;
    if (*cursor == 0) break;
    DoBootAdd(static_cast<char>(AsciiUpper(static_cast<unsigned char>(*cursor))), h);
    cursor = std::strchr(cursor, ';');
    if (!cursor) break;
  }
}

// Puts both assembled databases in place, the fingerprint database last;
// CF_OK, or the code of the one that could not take its place (the other is
// then as it was before). An old repair database is moved aside first so
// that it can be put back when the fingerprint database cannot take its
// place. The two renames cannot be one step, so a marker beside the
// fingerprint database ("<name>.PND...") stands while they are made: a run
// ended between them leaves it, and the next open of the pair refuses a
// pair that may not belong together.
CREATEFINGER PutPairInPlace(CREATE_FINGER* create, int replace) {
  RepairCreate* repair = create->repair;
  FingerCreate* finger = create->finger;
  if (!repair) return finger->PutInPlace() ? CF_OK : CF_CANNOT_CREATE;
  char marker[260] = {0};
  if (!CreateTempFileBeside(finger->final_name, kPairMarkerPrefix, marker)) return CF_CANNOT_CREATE;
  char aside[260] = {0};
  CREATEFINGER code = CF_OK;
  if (replace && Exist(repair->final_name)) {
    if (!CreateTempFileBeside(repair->final_name, "OLD", aside)) code = CF_REPAIR_CANNOT_CREATE;
    if (code == CF_OK && !PlatformReplace(repair->final_name, aside)) {
      PlatformRemove(aside);
      aside[0] = 0;
      code = CF_REPAIR_CANNOT_CREATE;
    }
  }
  if (code == CF_OK && !repair->PutInPlace()) {
    if (aside[0]) PlatformReplace(aside, repair->final_name);
    code = CF_REPAIR_CANNOT_CREATE;
  } else if (code == CF_OK && !finger->PutInPlace()) {
    if (aside[0])
      PlatformReplace(aside, repair->final_name);
    else
      PlatformRemove(repair->final_name);
    code = CF_CANNOT_CREATE;
  } else if (code == CF_OK && aside[0]) {
    PlatformRemove(aside);
  }
  // The pair is whole again, old or new: markers of earlier ended runs go
  // with this one.
  if (code == CF_OK) RemoveMadeBeside(finger->final_name, kPairMarkerPrefix);
  PlatformRemove(marker);
  return code;
}

}  // namespace

int CreateFinger(const char* fingerprint_path, FINGER_CALLBACK callback, CREATEFINGER* result, int replace) {
  create_detail = CD_NONE;
  HFINGERFILE* h = new (MEMORY_FAR) HFINGERFILE;
  if (!h) return Fail(nullptr, CF_NO_MEMORY, CD_NONE, result);
  h->create = new (MEMORY_FAR) CREATE_FINGER;
  if (!h->create) return Fail(h, CF_NO_MEMORY, CD_NONE, result);
  CREATE_FINGER* create = h->create;

  // One writer per database; a second run is refused at once.
  DATABASE_LOCK_RESULT locked = DBLOCK_UNAVAILABLE;
  h->lock = TakeDatabaseLock(fingerprint_path, &locked);
  if (locked == DBLOCK_BUSY) return Fail(h, CF_IN_USE, CD_NONE, result);
  if (!h->lock) return Fail(h, CF_CANNOT_CREATE, CD_PLACE, result);
  // An accept a run ended half way is finished first: its copies would be
  // taken for leftovers below, and should this run fail the pair it leaves
  // must be whole.
  if (AcceptMarkersBeside(fingerprint_path) &&
      FinishInterruptedAccept(fingerprint_path, RepairName) == ACCEPT_STUCK)
    return Fail(h, CF_CANNOT_CREATE, CD_PLACE, result);
  RemoveLeftoversBeside(fingerprint_path);
  RemoveLeftoversBeside(RepairName);

  // An existing repair database is never overwritten, even when this run
  // makes none, unless the run is to replace the pair.
  if (!replace && Exist(RepairName)) return Fail(h, CF_EXISTS, CD_NONE, result);

  // From here on every allocation counts: a file or directory object that
  // cannot be had would leave its files out of the databases unseen, and a
  // writer that failed for want of memory says so, not that its place is
  // unusable. Only the repair writer itself may be missing: the run then
  // goes on without a repair database.
  unsigned long failures = MemoryFailures();
  auto lacking = [&failures]() { return MemoryFailures() != failures; };
  if (flags.use_repair_db) {
    create->repair = new (MEMORY_FAR) RepairCreate(RepairName, replace);
    if (!create->repair) {
      flags.use_repair_db = 0;
      failures = MemoryFailures();
    } else if (!create->repair->valid) {
      return lacking() ? Fail(h, CF_NO_MEMORY, CD_NONE, result)
                       : Fail(h, CF_REPAIR_CANNOT_CREATE, CD_PLACE, result);
    } else {
      create->repair->start_size = r_start;
      create->repair->end_size = r_end;
      create->repair->entry_size = r_entry;
    }
  }

  create->finger = new (MEMORY_FAR) FingerCreate(fingerprint_path, replace);
  if (!create->finger) return Fail(h, CF_NO_MEMORY, CD_NONE, result);
  if (create->finger->status == 1) return Fail(h, CF_EXISTS, CD_NONE, result);
  if (create->finger->status != 0)
    return lacking() ? Fail(h, CF_NO_MEMORY, CD_NONE, result) : Fail(h, CF_CANNOT_CREATE, CD_PLACE, result);

  create->finger->AddOptions(Password);
  if (flags.signature_mode == SIGN_DES) initializearrays();
  if (!flags.no_partition) DoPartAdd(1, h);
  if (!flags.no_boot) SignBootSectors(h);

  // Without its walker the run would store databases that hold no files.
  MkLstDir* walker = new (MEMORY_FAR) MkLstDir(directories_to_scan);
  if (!walker) return Fail(h, CF_NO_MEMORY, CD_NONE, result);
  walker->Run(h, callback);
  delete walker;

  if (lacking()) return Fail(h, CF_NO_MEMORY, CD_NONE, result);
  // Both databases are assembled now, also after a stop; either failing
  // leaves neither.
  if (create->repair && !create->repair->Assemble())
    return lacking() ? Fail(h, CF_NO_MEMORY, CD_NONE, result)
                     : Fail(h, CF_REPAIR_CANNOT_CREATE, CD_WRITE, result);
  if (!create->finger->Assemble())
    return lacking() ? Fail(h, CF_NO_MEMORY, CD_NONE, result)
                     : Fail(h, CF_CANNOT_CREATE, FingerDetail(*create->finger), result);
  const CREATEFINGER placed = PutPairInPlace(create, replace);
  if (placed != CF_OK) return Fail(h, placed, CD_WRITE, result);
  FreeCreateHandle(h);
  if (result) *result = CF_OK;
  return 1;
}
