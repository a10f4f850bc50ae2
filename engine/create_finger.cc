// The create run: both database writers, the settings, the system areas and
// the walk, in one call.
#include <cctype>
#include <cstring>

#include "config/run_settings.h"
#include "engine/engine.h"
#include "engine/system_areas.h"
#include "engine/walkers.h"
#include "fingerprint/finger_create.h"
#include "fingerprint/signature.h"
#include "platform/disk.h"
#include "platform/stdio_file.h"
#include "repair/repair_create.h"

namespace {

// Frees the handle and what it holds. Deleting a writer that was never
// finished completes its database only where the writer says so.
void FreeCreateHandle(HFINGERFILE* h) {
  if (!h) return;
  if (h->create) {
    delete h->create->repair;
    delete h->create->finger;
    delete h->create;
  }
  delete h;
}

int Fail(HFINGERFILE* h, CREATEFINGER code, CREATEFINGER* result) {
  FreeCreateHandle(h);
  if (result) *result = code;
  return 0;
}

// Every drive letter of the list once per entry, in list order.
void SignBootSectors(HFINGERFILE* h) {
  for (const char* cursor = directories_to_scan;;) {
    if (*cursor == ';') ++cursor;
    if (*cursor == 0) break;
    DoBootAdd(static_cast<char>(std::toupper(static_cast<unsigned char>(*cursor))), h);
    cursor = std::strchr(cursor, ';');
    if (!cursor) break;
  }
}

}  // namespace

int CreateFinger(const char* fingerprint_path, FINGER_CALLBACK callback, CREATEFINGER* result) {
  HFINGERFILE* h = new (MEMORY_FAR) HFINGERFILE;
  if (!h) return Fail(nullptr, CF_NO_MEMORY, result);
  h->create = new (MEMORY_FAR) CREATE_FINGER;
  if (!h->create) return Fail(h, CF_NO_MEMORY, result);
  CREATE_FINGER* create = h->create;

  // An existing repair database is never overwritten, even when this run
  // makes none.
  if (Exist(RepairName)) return Fail(h, CF_EXISTS, result);

  if (flags.use_repair_db) {
    create->repair = new (MEMORY_FAR) RepairCreate(RepairName);
    if (!create->repair) {
      flags.use_repair_db = 0;
    } else if (create->repair->valid) {
      create->repair->start_size = r_start;
      create->repair->end_size = r_end;
      create->repair->entry_size = r_entry;
    }
  }

  create->finger = new (MEMORY_FAR) FingerCreate(fingerprint_path);
  if (!create->finger) return Fail(h, CF_NO_MEMORY, result);
  if (create->finger->status == 1) return Fail(h, CF_EXISTS, result);
  if (create->finger->status != 0) return Fail(h, CF_CANNOT_CREATE, result);

  create->finger->AddOptions(Password);
  if (flags.signature_mode == SIGN_DES) initializearrays();
  if (!flags.no_partition) DoPartAdd(1, h);
  if (!flags.no_boot) SignBootSectors(h);

  MkLstDir* walker = new (MEMORY_FAR) MkLstDir(directories_to_scan);
  if (walker) {
    walker->Run(h, callback);
    delete walker;
  }

  // Both databases are assembled now, also after a stop. A database that
  // could not be written whole is not there, and the run has failed.
  // The two belong together: when one could not be made, the other is
  // removed as well, so that a failed run leaves no database that looks
  // valid (and a lone repair database would refuse the next create run).
  const bool repair_made = create->repair && create->repair->valid;
  const int repair_ok = !repair_made || create->repair->Finish();
  const int finger_ok = create->finger->Finish();
  if (!repair_ok || !finger_ok) {
    if (repair_made && repair_ok) PlatformRemove(RepairName);
    if (finger_ok) PlatformRemove(fingerprint_path);
    return Fail(h, CF_CANNOT_CREATE, result);
  }
  FreeCreateHandle(h);
  if (result) *result = CF_OK;
  return 1;
}
