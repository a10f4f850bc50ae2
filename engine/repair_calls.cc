// Repairing a changed file or sector from the repair database.
#include "engine/engine.h"
#include "engine/repair_journal.h"
#include "fingerprint/finger_read.h"
#include "platform/file.h"
#include "repair/repair_read.h"

int RepairFile(HFINGERFILE* h, const char* path, RF_ERROR* error) {
  W32File* file = new (MEMORY_FAR) W32File(path, -1);
  if (!file) {
    if (error) *error = RF_NO_MEMORY;
    return 0;
  }
  RepairRead* repair = (h && h->read) ? h->read->repair : nullptr;
  int repaired = 0;
  if (repair) {
    // A run that holds the databases notes the repair beside them, so that
    // the next run recognises what an end half way leaves. Without the lock
    // (a read-only place) the repair goes on without a note: the program
    // is still replaced in one step.
    char note[260] = {0};
    if (h->lock && h->read->finger) BeginRepairNote(h->read->finger->path, path, note);
    char backup_name[260] = {0};
    repaired = repair->RepairFile(*file, backup_name, 0);
    EndRepairNote(note);
  }
  delete file;
  if (error) *error = repaired ? RF_REPAIRED : RF_FAILED;
  return repaired ? 1 : 0;
}

int RepairSector(HFINGERFILE* h, unsigned short drive, unsigned short cylinder, unsigned short head,
                 unsigned short sector, RS_ERROR* error) {
  RepairRead* repair = (h && h->read) ? h->read->repair : nullptr;
  int repaired = repair ? repair->RepairSector(drive, cylinder, head, sector) : 0;
  if (error) *error = repaired ? RS_REPAIRED : RS_FAILED;
  return repaired ? 1 : 0;
}
