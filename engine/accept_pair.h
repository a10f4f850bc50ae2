// Putting the two copies an accept made in place of the fingerprint and the
// repair database as one step. Both copies are complete and synced beside
// their databases before anything is renamed. Then a marker beside the
// fingerprint database ("<name>.ACC" and six characters) is written and
// synced: it names the two copies, and while it stands the two renames are
// made, the repair database's first. A run ended at any moment leaves
//   - no marker, or one not written to its end: nothing was renamed, the
//     old pair stands (the copies are leftovers);
//   - a whole marker: each copy it names that is still there has not been
//     renamed yet, and the next open finishes the accept by renaming it.
// So the next open always sees the whole old pair or the whole new one.
#pragma once

#include <cstddef>
#include <string>

// The marker's prefix.
const char kAcceptMarkerPrefix[] = "ACC";

// Takes a marker's bytes apart: 1 with the six characters of the repair
// copy's name ("------" for none) and of the fingerprint copy's when the
// marker is whole, else 0.
int ParseAcceptMarker(const char* bytes, std::size_t n, std::string* repair_unique,
                      std::string* finger_unique);

enum PAIR_PLACING {
  PAIR_UNCHANGED = 0,  // both databases as they were; the copies are the caller's to delete
  PAIR_PLACED = 1,     // both copies in place
  PAIR_LEFT = 2,       // a failure could not be undone: the marker stays with
                       // the copies, and the next open finishes the accept
};

// Renames the copies over their databases under the marker. A copy is ""
// for a database the accept did not change (repair_path may then be null).
PAIR_PLACING PutAcceptedPair(const char* finger_path, const char* finger_copy, const char* repair_path,
                             const char* repair_copy);

enum ACCEPT_RECOVERY {
  ACCEPT_NONE = 0,      // no accept was interrupted
  ACCEPT_FINISHED = 1,  // one was, after its marker: its renames are made now
  ACCEPT_UNDONE = 2,    // one was, before its marker was whole: nothing of it stays
  ACCEPT_STUCK = 3,     // one was, and its renames cannot be made now
};

// Whether a marker of an accept stands beside the fingerprint database.
int AcceptMarkersBeside(const char* finger_path);
// Deals with the markers of interrupted accepts beside the fingerprint
// database, whose repair database is repair_path. Call it while the pair's
// lock is held and before either database is read.
ACCEPT_RECOVERY FinishInterruptedAccept(const char* finger_path, const char* repair_path);
