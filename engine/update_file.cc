// Accepting a finding into both databases.
#include <cstring>
#include <string>

#include "config/run_settings.h"
#include "engine/engine.h"
#include "engine/system_areas.h"
#include "engine/walkers.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/strong_digest.h"
#include "fingerprint/summary_data.h"
#include "platform/file.h"
#include "repair/repair_read.h"

int UpdateFile(HFINGERFILE* h, const char* path, UPDATE_TYPE type, UF_ERROR* error) {
  if (!h || !h->read || !h->read->finger || !path) return 0;
  FingerRead* finger = h->read->finger;
  std::string attributes_path;
  RepairRead* repair = flags.use_repair_db ? h->read->repair : nullptr;
  // Both databases must still be the ones this run read before either is
  // changed, so that no update is built from a stale copy and the pair is
  // never updated by half.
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

  int result = 0;
  switch (type) {
    case UT_CHANGED:
    case UT_ATTRIBUTES:
      // The old records go first, then the file is recorded afresh.
      result = finger->UpdateDeleted(path);
      if (result && repair) repair->UpdateDeleted(path);
      if (result) {
        result = finger->UpdateNew(*file);
        if (result && repair) repair->UpdateNew(*file);
      }
      break;
    case UT_DELETED:
      result = finger->UpdateDeleted(path);
      if (result && repair) repair->UpdateDeleted(path);
      break;
    case UT_NEW:
      result = finger->UpdateNew(*file);
      if (result && repair) repair->UpdateNew(*file);
      break;
    case UT_HIDDEN: result = finger->UpdateHidden(*file); break;
    case UT_SECTOR: {
      SummarySectorStruct s;
      std::memcpy(&s, path, sizeof s);
      // Renewed with the signature the verify run computes for this sector,
      // so an accepted change is not reported again.
      result = finger->UpdateSector(s.drive, s.cylinder, s.head, s.sector,
                                    SectorSigningMode(s.drive, s.cylinder, s.head, s.sector));
      if (result && repair) repair->UpdateSector(s.drive, s.cylinder, s.head, s.sector);
      break;
    }
  }
  delete file;
  return result;
}
