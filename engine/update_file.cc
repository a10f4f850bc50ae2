// Accepting a finding into both databases, all or nothing: the changes are
// held in the two readers (each repair change writes its copy beside the
// repair database, the fingerprint changes stay in memory until they are
// written as one copy), and only when every change has been made and both
// copies are on the disk are they put in place together
// (engine/accept_pair.h). Any failure before that leaves both databases
// byte for byte as they were and both readers answering on them.
#include <cstring>
#include <string>

#include "config/run_settings.h"
#include "engine/accept_pair.h"
#include "engine/engine.h"
#include "engine/system_areas.h"
#include "engine/walkers.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/strong_digest.h"
#include "fingerprint/summary_data.h"
#include "platform/file.h"
#include "platform/stdio_file.h"
#include "repair/repair_read.h"

namespace {

// A repair change that found nothing to change (no record to remove, a
// program too short for one) does not fail the accept: the repair database
// then has no record a repair could use. Any other failure does.
bool RepairStep(RepairRead* repair, int done) { return done || repair->failure == RU_NOTHING; }

// The changes of one accept, made on the held readers.
int MakeChanges(FingerRead* finger, RepairRead* repair, const char* path, UPDATE_TYPE type, W32File* file) {
  switch (type) {
    case UT_CHANGED:
    case UT_ATTRIBUTES:
      // The old records go first, then the file is recorded afresh.
      if (!finger->UpdateDeleted(path)) return 0;
      if (repair && !RepairStep(repair, repair->UpdateDeleted(path))) return 0;
      if (!finger->UpdateNew(*file)) return 0;
      return !repair || RepairStep(repair, repair->UpdateNew(*file));
    case UT_DELETED:
      if (!finger->UpdateDeleted(path)) return 0;
      return !repair || RepairStep(repair, repair->UpdateDeleted(path));
    case UT_NEW:
      if (!finger->UpdateNew(*file)) return 0;
      return !repair || RepairStep(repair, repair->UpdateNew(*file));
    case UT_HIDDEN: return finger->UpdateHidden(*file);
    case UT_SECTOR: {
      SummarySectorStruct s;
      std::memcpy(&s, path, sizeof s);
      // Renewed with the signature the verify run computes for this sector,
      // so an accepted change is not reported again.
      if (!finger->UpdateSector(s.drive, s.cylinder, s.head, s.sector,
                                SectorSigningMode(s.drive, s.cylinder, s.head, s.sector)))
        return 0;
      return !repair || RepairStep(repair, repair->UpdateSector(s.drive, s.cylinder, s.head, s.sector));
    }
  }
  return 0;
}

// Writes the fingerprint copy and puts both copies in place.
PAIR_PLACING PutInPlace(FingerRead* finger, RepairRead* repair) {
  char finger_copy[260];
  if (!finger->StageHeld(finger_copy)) return PAIR_UNCHANGED;
  const char* repair_copy = repair ? repair->HeldCopy() : "";
  const PAIR_PLACING placed =
      PutAcceptedPair(finger->path, finger_copy, repair ? repair->path : nullptr, repair_copy);
  if (placed == PAIR_UNCHANGED) PlatformRemove(finger_copy);
  return placed;
}

}  // namespace

int UpdateFile(HFINGERFILE* h, const char* path, UPDATE_TYPE type, UF_ERROR* error) {
  if (!h || !h->read || !h->read->finger || !path) return 0;
  FingerRead* finger = h->read->finger;
  std::string attributes_path;
  RepairRead* repair = flags.use_repair_db ? h->read->repair : nullptr;
  // An accept whose failure could not be undone is finished by the next
  // run; until then the readers may not describe the databases.
  if (h->accept_left) {
    if (error) *error = UF_STALE;
    return 0;
  }
  // Both databases must still be the ones this run read before either is
  // changed, so that no update is built from a stale copy.
  if (!finger->OnDiskAsRead() || (repair && !repair->OnDiskAsRead())) {
    if (error) *error = UF_STALE;
    return 0;
  }

  W32File* file = nullptr;
  // Changed attributes are accepted as a changed file: its entry is made
  // afresh. The finding's line holds the path and both values.
  if (type == UT_ATTRIBUTES) path = attributes_path.assign(AttributesLinePath(path)).c_str();
  if (type == UT_CHANGED || type == UT_ATTRIBUTES || type == UT_NEW || type == UT_HIDDEN) {
    file = new (MEMORY_FAR) W32File(path, -1);
    if (!file) return 0;
    // Only COM and EXE files have repair records.
    if (!HasRepairExtension(*file)) repair = nullptr;
  }
  if (type == UT_HIDDEN) repair = nullptr;  // companions have no repair records

  int result = finger->BeginHeld();
  if (result && repair && !repair->BeginHeld()) {
    finger->EndHeld(0);
    result = 0;
  }
  if (result) {
    result = MakeChanges(finger, repair, path, type, file);
    const PAIR_PLACING placed = result ? PutInPlace(finger, repair) : PAIR_UNCHANGED;
    result = placed == PAIR_PLACED;
    // A pair left to the next run keeps its copies.
    if (placed == PAIR_LEFT) h->accept_left = 1;
    finger->EndHeld(result);
    if (repair) repair->EndHeld(placed != PAIR_UNCHANGED);
  }
  delete file;
  return result;
}
