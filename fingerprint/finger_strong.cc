// FingerRead's strong digests: the key, the recorded entries, and the entry
// of a file as it is now for the updates.
#include <cstring>

#include "config/run_settings.h"
#include "fingerprint/finger_auth.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_index.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/signature.h"
#include "fingerprint/strong_digest.h"
#include "platform/thread_start.h"
#include "support/byte_reader.h"

// Hands out strong_key with salt and iterations set but ready still 0, for the caller to have
// derived. PrepareStrong then takes the key if ready was set meanwhile, and derives it itself if
// not. Null means there is no strong section to use or its iteration count is out of range.
FingerAuthKey* FingerRead::StrongKeyBesideBlock() {
  StrongKey();  // a derivation under way ends first
  strong_key.ready = 0;
  strong_beside_block = false;
  if (status != FINGER_USABLE || !content.strong_pos) return nullptr;
  const unsigned char* head = content.bytes + content.strong_pos;
  const uint32_t iterations = DecodeU32(head + FINGER_STRONG_ITERATIONS_AT);
  if (iterations == 0 || iterations > finger_auth_max_iterations) return nullptr;
  std::memcpy(strong_key.salt, head + FINGER_STRONG_SALT_AT, FINGER_AUTH_SALT);
  strong_key.iterations = iterations;
  strong_beside_block = true;
  return &strong_key;
}

int FingerRead::PrepareStrong() {
  // The flag serves one call only; a later PrepareStrong derives anew.
  if (strong_beside_block) {
    strong_beside_block = false;
    if (strong_key.ready) return 1;
  }
  StrongKey();  // a derivation under way ends first
  strong_key.ready = 0;
  // Having no strong section is no failure: the key stays unready and StrongHolds answers -1. Only
  // a bad iteration count returns 0.
  if (status != FINGER_USABLE || !content.strong_pos) return 1;
  const unsigned char* head = content.bytes + content.strong_pos;
  const uint32_t iterations = DecodeU32(head + FINGER_STRONG_ITERATIONS_AT);
  if (iterations == 0 || iterations > finger_auth_max_iterations) return 0;
  // The thread works on copies: an update replaces the bytes the salt lies in.
  strong_password = Password;
  std::memcpy(strong_key.salt, head + FINGER_STRONG_SALT_AT, FINGER_AUTH_SALT);
  strong_iterations = iterations;
  // Without a thread the derivation runs here and StrongKey finds nothing to join. From here until
  // the join the thread owns strong_key, so it must be read through StrongKey().
  if (!StartThread(&strong_thread, &FingerRead::DeriveStrong, this)) DeriveStrong(this);
  return 1;
}

void FingerRead::DeriveStrong(void* self) {
  FingerRead* r = static_cast<FingerRead*>(self);
  unsigned char salt[FINGER_AUTH_SALT];
  // strong_key is also the output of the derivation, so the salt is passed from a copy that
  // filling the key cannot change.
  std::memcpy(salt, r->strong_key.salt, sizeof salt);
  FingerAuthDerive(r->strong_password.c_str(), salt, r->strong_iterations, &r->strong_key);
  for (char& c : r->strong_password) c = 0;
}

// Callers check StrongKey().ready first, as this does not. Though const, it may replace sealer and
// sealer_key, so two threads must not call it at once.
void FingerRead::SealStrong(const unsigned char content[SHA256_SIZE], unsigned char out[SHA256_SIZE]) const {
  const FingerAuthKey& key = StrongKey();
  // The sealer is rebuilt only when the key bytes differ from those it was made with;
  // sealer_key.ready says that there is one at all.
  if (!sealer_key.ready || std::memcmp(sealer_key.key, key.key, sizeof key.key) != 0) {
    sealer = StrongSealer(key);
    sealer_key = key;
    sealer_key.ready = 1;
  }
  sealer.Seal(content, out);
}

// The first call after PrepareStrong may wait for the thread; later ones return at once.
const FingerAuthKey& FingerRead::StrongKey() const {
  if (strong_thread.joinable()) strong_thread.join();
  return strong_key;
}

int FingerRead::StrongEntryOf(const char* name, StrongEntry* out) const {
  const FingerRecord* rec = content.FindFile(name);
  if (!rec) return 0;
  // Strong entries are found by the record's index, so they must stay in the same order as the
  // file records.
  const unsigned char* stored = content.StrongFileEntry(static_cast<uint32_t>(rec - content.files.records));
  if (!stored) return 0;
  *out = StrongEntryFrom(stored);
  return 1;
}

// 1 is a match, 0 a mismatch and -1 means nothing to compare with, so the result must not be used
// as a plain truth value. digest is the unsealed content digest; it is sealed here because the
// recorded one is.
int FingerRead::StrongHolds(const char* name, const unsigned char digest[SHA256_SIZE]) const {
  StrongEntry recorded;
  if (!StrongEntryOf(name, &recorded) || !recorded.has_digest || !StrongKey().ready) return -1;
  unsigned char now[SHA256_SIZE];
  SealStrong(digest, now);
  return SameDigest(now, recorded.digest) ? 1 : 0;
}

int FingerRead::StrongSectorHolds(unsigned short drive, unsigned short cylinder, unsigned short head,
                                  unsigned short sector, const unsigned char* bytes) const {
  const FingerRecord* rec = content.FindSector(drive, cylinder, head, sector);
  const unsigned char* stored =
      rec ? content.StrongSectorEntry(static_cast<uint32_t>(rec - content.sectors.records)) : nullptr;
  if (!stored || !StrongKey().ready) return -1;
  const StrongEntry recorded = StrongEntryFrom(stored);
  if (!recorded.has_digest) return -1;
  unsigned char now[SHA256_SIZE];
  ContentDigestOf(bytes, FINGER_SECTOR_BYTES, now);
  // Input and output are the same buffer, which Seal has to allow.
  SealStrong(now, now);
  return SameDigest(now, recorded.digest) ? 1 : 0;
}

int FingerRead::StrongEntryNow(File& file, StrongEntry* out) {
  *out = StrongEntry();
  ContentHash hash;
  if (!ContentHashOfFile(file, &hash) || !StrongKey().ready) return 0;
  out->has_digest = true;
  SealStrong(hash.digest, out->digest);
  char name[260];
  file.PathName(name);
  // Keeps the name terminated whatever PathName left in the last byte.
  name[259] = 0;
  out->attributes = StrongAttributesOf(name);
  return 1;
}

// Copies the old strong section to out and makes the one edit that matches a change of the
// records: head, then sector entries (section 0), then file entries (section 1). On false, out may
// already hold the unedited copy and must not be used.
bool StrongSectionAfter(const FingerContent& old, int section, int kind, uint32_t record,
                        const std::string& entry, std::string* out) {
  if (!old.strong_pos) return false;
  out->assign(reinterpret_cast<const char*>(old.bytes + old.strong_pos), old.StrongSize());
  const uint32_t sectors = old.sectors.parsed, files = old.files.parsed;
  auto at = [](uint64_t index) { return FINGER_STRONG_HEAD + index * FINGER_STRONG_ENTRY; };
  auto set_count = [out](unsigned where, uint32_t n) {
    EncodeU32(reinterpret_cast<unsigned char*>(&(*out)[where]), n);
  };
  if (section == 2) return true;  // hidden companions have no entries
  // Only a file's removal brings no entry; any other change needs exactly one.
  if (entry.size() != FINGER_STRONG_ENTRY && !(section == 1 && kind == FCH_REMOVE)) return false;
  if (section == 1 && kind == FCH_INSERT_FIRST) {
    // A new file becomes record 0, so its entry goes right behind the sectors': with 3 sectors and
    // 5 files, at index 3, and the count becomes 6.
    out->insert(at(sectors), entry);
    set_count(FINGER_STRONG_FILES_AT, files + 1);
    return true;
  }
  if (section == 1 && kind == FCH_REMOVE && record < files) {
    // With 3 sectors, file record 2 is entry 5. The sum is made in 64 bits so that it cannot wrap.
    out->erase(at(uint64_t(sectors) + record), FINGER_STRONG_ENTRY);
    set_count(FINGER_STRONG_FILES_AT, files - 1);
    return true;
  }
  if (section == 0 && kind == FCH_REWRITE && record < sectors) {
    // Same length in and out, so no entry moves and no count changes.
    out->replace(at(record), FINGER_STRONG_ENTRY, entry);
    return true;
  }
  return false;
}
