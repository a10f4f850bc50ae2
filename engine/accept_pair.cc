// The accept's two renames under a marker, and what the next open makes of
// a marker a run left.
//
// The marker "<fingerprint database>.ACCxxxxxx" holds, once whole,
//   "ACCEPT\n" "R " r "\n" "F " f "\n" "END\n"
// where r and f are the six characters that end the names of the repair
// copy ("<repair database>.UPDr") and the fingerprint copy
// ("<fingerprint database>.UPDf"), r "------" when there is no repair copy.
// The old repair database is moved aside to "<repair database>.OLDxxxxxx"
// with the marker's own six characters, so that a failed last rename can
// put it back. Putting it back first renames the marker to ".UNDxxxxxx":
// a run ended then is undone by the next open, not finished.
#include "engine/accept_pair.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/disk.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"

namespace {

const char kUndoPrefix[] = "UND";
const char kNoCopy[] = "------";
const std::size_t kUnique = 6;

// The six characters that end a name made beside base with the prefix,
// or "" when name is not one.
std::string UniqueOf(const std::string& name, const std::string& base, const char* prefix) {
  const std::string head = base + "." + prefix;
  if (name.size() != head.size() + kUnique || name.compare(0, head.size(), head) != 0) return std::string();
  return name.substr(head.size());
}

std::string MadeName(const char* base, const char* prefix, const std::string& unique) {
  return std::string(base) + "." + prefix + unique;
}

std::string MarkerText(const std::string& repair_unique, const std::string& finger_unique) {
  return "ACCEPT\nR " + repair_unique + "\nF " + finger_unique + "\nEND\n";
}

// The marker's two names; false when it is not whole (a run ended while
// it was written, before anything was renamed).
bool ReadMarker(const std::string& marker, std::string* repair_unique, std::string* finger_unique) {
  std::FILE* f = PlatformFopen(marker.c_str(), "rb");
  if (!f) return false;
  char text[64];
  const std::size_t n = std::fread(text, 1, sizeof text, f);
  std::fclose(f);
  return ParseAcceptMarker(text, n, repair_unique, finger_unique) == 1;
}

// Makes the marker and writes it whole; its six characters in unique.
bool WriteMarker(const char* finger_path, const std::string& repair_unique, const std::string& finger_unique,
                 std::string* marker, std::string* unique) {
  char name[260];
  std::FILE* f = CreateTempStreamBeside(finger_path, kAcceptMarkerPrefix, name);
  if (!f) return false;
  *marker = name;
  *unique = UniqueOf(name, finger_path, kAcceptMarkerPrefix);
  const std::string text = MarkerText(repair_unique, finger_unique);
  bool ok = !unique->empty() && PlatformFwrite(text.data(), 1, text.size(), f) == text.size();
  ok = PlatformFsync(f) && ok;
  ok = PlatformFclose(f) && ok;
  if (!ok) {
    PlatformRemove(name);
    return false;
  }
  PlatformSyncDirectoryOf(name);
  return true;
}

// Takes the aside name exclusively, so that moving the old database there
// replaces nothing of anyone else's.
bool ReserveAside(const std::string& aside) {
  std::FILE* f = PlatformFopen(aside.c_str(), "wbx");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

int ParseAcceptMarker(const char* bytes, std::size_t n, std::string* repair_unique,
                      std::string* finger_unique) {
  const std::string want = MarkerText(kNoCopy, kNoCopy);
  if (n != want.size()) return 0;
  const std::string got(bytes, n);
  const std::string r = got.substr(9, kUnique), f = got.substr(18, kUnique);
  if (got != MarkerText(r, f)) return 0;
  // Only the characters a made name ends in: the names rebuilt from them
  // stay beside their databases.
  for (const std::string* u : {&r, &f})
    for (char c : *u)
      if (!std::isalnum(static_cast<unsigned char>(c)) && !(u == &r && *u == kNoCopy)) return 0;
  *repair_unique = r;
  *finger_unique = f;
  return 1;
}

PAIR_PLACING PutAcceptedPair(const char* finger_path, const char* finger_copy, const char* repair_path,
                             const char* repair_copy) {
  // One database alone is put in place by one atomic rename.
  if (!repair_copy || !*repair_copy)
    return PlatformReplace(finger_copy, finger_path) ? PAIR_PLACED : PAIR_UNCHANGED;
  const std::string r = UniqueOf(repair_copy, repair_path, "UPD");
  const std::string f = UniqueOf(finger_copy, finger_path, "UPD");
  if (r.empty() || f.empty()) return PAIR_UNCHANGED;
  std::string marker, unique;
  if (!WriteMarker(finger_path, r, f, &marker, &unique)) return PAIR_UNCHANGED;
  const std::string aside = MadeName(repair_path, "OLD", unique);
  if (!ReserveAside(aside)) {
    PlatformRemove(marker.c_str());
    return PAIR_UNCHANGED;
  }
  // Until the fingerprint copy takes its name, every failure goes back to
  // the old pair; a run ended meanwhile is finished by the next open.
  if (!PlatformReplace(repair_path, aside.c_str())) {
    PlatformRemove(aside.c_str());
    PlatformRemove(marker.c_str());
    return PAIR_UNCHANGED;
  }
  if (!PlatformReplace(repair_copy, repair_path)) {
    if (!PlatformReplace(aside.c_str(), repair_path)) return PAIR_LEFT;
    PlatformRemove(marker.c_str());
    return PAIR_UNCHANGED;
  }
  if (!PlatformReplace(finger_copy, finger_path)) {
    // The new repair database is in place: the marker turns into the
    // undo marker first, so that the next open puts the old one back
    // rather than finishing the accept over it.
    const std::string undo = MadeName(finger_path, kUndoPrefix, unique);
    if (!PlatformRename(marker.c_str(), undo.c_str())) return PAIR_LEFT;
    if (!PlatformReplace(aside.c_str(), repair_path)) return PAIR_LEFT;
    PlatformRemove(undo.c_str());
    return PAIR_UNCHANGED;
  }
  PlatformRemove(aside.c_str());
  PlatformRemove(marker.c_str());
  return PAIR_PLACED;
}

namespace {

// Finishes the accept of a whole marker: each copy still there is renamed
// over its database, the repair database's first.
bool Finish(const char* finger_path, const char* repair_path, const std::string& r, const std::string& f,
            const std::string& unique) {
  if (r != kNoCopy) {
    const std::string copy = MadeName(repair_path, "UPD", r);
    if (Exist(copy.c_str()) && !PlatformReplace(copy.c_str(), repair_path)) return false;
  }
  const std::string copy = MadeName(finger_path, "UPD", f);
  if (Exist(copy.c_str()) && !PlatformReplace(copy.c_str(), finger_path)) return false;
  const std::string aside = MadeName(repair_path, "OLD", unique);
  if (Exist(aside.c_str())) PlatformRemove(aside.c_str());
  return true;
}

// Undoes the accept of an undo marker: the old repair database goes back.
bool Undo(const char* finger_path, const char* repair_path, const std::string& r, const std::string& f,
          const std::string& unique) {
  const std::string aside = MadeName(repair_path, "OLD", unique);
  if (Exist(aside.c_str()) && !PlatformReplace(aside.c_str(), repair_path)) return false;
  PlatformRemove(MadeName(finger_path, "UPD", f).c_str());
  if (r != kNoCopy) PlatformRemove(MadeName(repair_path, "UPD", r).c_str());
  return true;
}

}  // namespace

int AcceptMarkersBeside(const char* finger_path) {
  return CountMadeBeside(finger_path, kAcceptMarkerPrefix) + CountMadeBeside(finger_path, kUndoPrefix) != 0;
}

ACCEPT_RECOVERY FinishInterruptedAccept(const char* finger_path, const char* repair_path) {
  ACCEPT_RECOVERY result = ACCEPT_NONE;
  for (const char* prefix : {kUndoPrefix, kAcceptMarkerPrefix}) {
    const bool undo = prefix == kUndoPrefix;
    for (const std::string& marker : FindMadeBeside(finger_path, prefix)) {
      const std::string unique = UniqueOf(marker, finger_path, prefix);
      std::string r, f;
      bool done;
      if (!ReadMarker(marker, &r, &f)) {
        // Not whole: nothing was renamed; the aside name, if taken, is empty.
        const std::string aside = MadeName(repair_path, "OLD", unique);
        if (!undo && Exist(aside.c_str()) && UnopenSize(aside.c_str()) == 0) PlatformRemove(aside.c_str());
        done = !undo;
        if (done && result == ACCEPT_NONE) result = ACCEPT_UNDONE;
      } else if (undo) {
        done = Undo(finger_path, repair_path, r, f, unique);
        if (done && result != ACCEPT_STUCK) result = ACCEPT_UNDONE;
      } else {
        done = Finish(finger_path, repair_path, r, f, unique);
        if (done && result != ACCEPT_STUCK) result = ACCEPT_FINISHED;
      }
      if (!done || !PlatformRemove(marker.c_str())) result = ACCEPT_STUCK;
    }
  }
  return result;
}
