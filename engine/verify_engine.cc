// The verify handle: opening, settings and password, the walk, the stop
// request and the end.
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "engine/accept_pair.h"
#include "engine/engine.h"
#include "engine/repair_journal.h"
#include "engine/walkers.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/signature.h"
#include "fingerprint/summary_data.h"
#include "platform/database_lock.h"
#include "platform/disk.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "repair/repair_read.h"

namespace {

// A finding list, or null when it cannot be had; a missing list makes
// FindingListsSound answer 0, so the run fails instead of losing findings.
SummaryData* MakeList() {
  SummaryData* list = new (MEMORY_FAR) SummaryData();
  if (list && !list->valid) {
    delete list;
    list = nullptr;
  }
  return list;
}

// The accept markers' repair database is the one the fingerprint database
// names (whichever of the two an ended accept left in place: both name the
// same). A database a swap left aside alone (see above) names it as well,
// and goes once the accept is finished.
ACCEPT_RECOVERY RecoverAccept(const char* fingerprint_path) {
  std::string probed = fingerprint_path;
  if (!Exist(fingerprint_path)) {
    const std::vector<std::string> aside = FindMadeBeside(fingerprint_path, "OLD");
    if (aside.size() != 1) return ACCEPT_STUCK;
    probed = aside[0];
  }
  FingerRead* probe = new (MEMORY_FAR) FingerRead(probed.c_str());
  const bool named = probe && probe->status == FINGER_USABLE && probe->LoadOptions(nullptr);
  delete probe;
  if (!named) return ACCEPT_STUCK;
  const ACCEPT_RECOVERY recovered = FinishInterruptedAccept(fingerprint_path, RepairName);
  if (recovered == ACCEPT_FINISHED && probed != fingerprint_path && Exist(fingerprint_path))
    PlatformRemove(probed.c_str());
  return recovered;
}

HFINGERFILE* Fail(HFINGERFILE* h, LOADFINGER code, LOADFINGER* result) {
  DestroyVerifyEngine(h);
  if (result) *result = code;
  return nullptr;
}

}  // namespace

HFINGERFILE* InitVerifyEngine(const char* fingerprint_path, LOADFINGER* result) {
  HFINGERFILE* h = new (MEMORY_FAR) HFINGERFILE;
  if (!h) return Fail(nullptr, LF_NO_MEMORY, result);
  h->read = new (MEMORY_FAR) READ_FINGER;
  if (!h->read) return Fail(h, LF_NO_MEMORY, result);
  READ_FINGER* read = h->read;

  // Where a platform swaps in place of an atomic replace, an accept ended
  // inside the swap leaves the fingerprint database only under its aside
  // name: the marker says the accept is to be finished.
  if (!Exist(fingerprint_path) && !AcceptMarkersBeside(fingerprint_path))
    return Fail(h, LF_NOT_FOUND, result);
  // A run that may update the databases holds them alone. Where no lock
  // file can be made (read-only media) nothing can be updated either, and
  // the run goes on without one.
  DATABASE_LOCK_RESULT locked = DBLOCK_UNAVAILABLE;
  h->lock = TakeDatabaseLock(fingerprint_path, &locked);
  if (locked == DBLOCK_BUSY) return Fail(h, LF_IN_USE, result);
  // A run ended while it put a new pair in place: the fingerprint database
  // and the repair database may come from different runs.
  if (CountMadeBeside(fingerprint_path, kPairMarkerPrefix) != 0) return Fail(h, LF_PAIR_INTERRUPTED, result);
  // A run ended in the middle of an accept: finished or undone before
  // either database is read, which takes the lock.
  if (AcceptMarkersBeside(fingerprint_path)) {
    if (!h->lock) return Fail(h, LF_PAIR_INTERRUPTED, result);
    h->accept_recovered = RecoverAccept(fingerprint_path);
    if (h->accept_recovered == ACCEPT_STUCK) return Fail(h, LF_PAIR_INTERRUPTED, result);
  }
  if (!Exist(fingerprint_path)) return Fail(h, LF_NOT_FOUND, result);
  read->finger = new (MEMORY_FAR) FingerRead(fingerprint_path);
  if (!read->finger) return Fail(h, LF_NO_MEMORY, result);
  if (read->finger->status == FINGER_OLD_FORMAT) return Fail(h, LF_OLD_FORMAT, result);
  // Its bytes could not be held: memory, not a bad file.
  if (read->finger->status == FINGER_STATUS_NO_MEMORY) return Fail(h, LF_NO_MEMORY, result);
  if (read->finger->status != FINGER_USABLE) return Fail(h, LF_BAD_FILE, result);

  // Options that cannot be read are damage, not a wrong password later.
  if (!read->finger->LoadOptions(nullptr)) return Fail(h, LF_BAD_FILE, result);
  if (h->lock) {
    FinishInterruptedRepairs(fingerprint_path, h->repair_interrupted);
    RemoveLeftoversBeside(fingerprint_path);
    RemoveLeftoversBeside(RepairName);
  }
  read->repair = new (MEMORY_FAR) RepairRead(RepairName);
  if (!read->repair) return Fail(h, LF_NO_MEMORY, result);
  if (!read->repair->valid) {
    delete read->repair;
    read->repair = nullptr;
  }

  read->deleted = MakeList();
  read->hidden = MakeList();
  read->changed_sectors = MakeList();
  read->repairable = MakeList();
  read->non_repair = MakeList();
  read->new_files = MakeList();
  read->passed_over = MakeList();
  read->changed_attributes = MakeList();

  h->stopped = 0;
  if (result) *result = LF_OK;
  return h;
}

int InitFinger(HFINGERFILE* h, int (*ask_password)()) {
  if (!h || !h->read || !h->read->finger) return 0;
  if (!h->read->finger->LoadOptions(ask_password)) return 0;
  if (flags.signature_mode == SIGN_DES) initializearrays();
  return 1;
}

FingerSeries DatabaseSeries(HFINGERFILE* h) {
  if (!h || !h->read || !h->read->finger) return FingerSeries();
  return h->read->finger->Series();
}

DB_AUTH DatabaseAuthentication(HFINGERFILE* h) {
  if (!h || !h->read || !h->read->finger) return DB_AUTH_UNCHECKED;
  switch (h->read->finger->auth_state) {
    case FINGER_AUTH_ABSENT: return DB_AUTH_ABSENT;
    case FINGER_AUTH_VALID: return DB_AUTH_VALID;
    case FINGER_AUTH_TAMPERED: return DB_AUTH_TAMPERED;
    case FINGER_AUTH_UNCHECKED: break;
  }
  return DB_AUTH_UNCHECKED;
}

int DatabaseHasStrong(HFINGERFILE* h) {
  return h && h->read && h->read->finger && h->read->finger->HasStrong() ? 1 : 0;
}

void DoScan(HFINGERFILE* h, FINGER_CALLBACK callback) {
  if (!h) return;
  ChkFDir* walker = new (MEMORY_FAR) ChkFDir(directories_to_scan);
  if (!walker) return;  // stopped stays 0: the caller sees that no walk took place
  if (h->read && h->read->finger) h->read->finger->ForgetMetFiles();
  const unsigned long failures = MemoryFailures();
  walker->Run(h, callback);
  if (!h->stopped) DeleteCheck(h, callback);
  delete walker;
  if (MemoryFailures() != failures) h->out_of_memory = 1;
  h->stopped = 1;
}

HFINGERFILE* Stop(HFINGERFILE* h) {
  if (h) h->stopped = 1;
  return h;
}

void DestroyVerifyEngine(HFINGERFILE* h) {
  if (!h) return;
  if (READ_FINGER* read = h->read) {
    delete read->finger;
    delete read->deleted;
    delete read->hidden;
    delete read->repair;
    delete read->changed_sectors;
    delete read->repairable;
    delete read->non_repair;
    delete read->new_files;
    delete read->passed_over;
    delete read->changed_attributes;
    delete read;
  }
  ReleaseDatabaseLock(h->lock);
  delete h;
}
