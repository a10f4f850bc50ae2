#include "fingerprint/finger_index.h"

#include <cstring>
#include <utility>

#include "fingerprint/finger_format.h"
#include "fingerprint/finger_walk.h"
#include "support/ascii_fold.h"
#include "support/byte_reader.h"
#include "support/memory.h"

namespace finger_walk {

const SectionKind kSectors = {FP_SECTORS, FP_SECTOR, FP_SECTOR_END, FP_SECTOR_ADDRESS, 1};
const SectionKind kFiles = {FP_FILES, FP_FILE, FP_FILE_END, FP_FILE_NAME, 0};
const SectionKind kHidden = {FP_HIDDEN, FP_HIDDEN_ENTRY, FP_HIDDEN_END, FP_HIDDEN_NAME, 0};

bool ReadItem(ByteReader& r, uint32_t* tag, uint16_t* value) {
  const size_t at = r.pos();
  if (!r.U32(tag)) return false;
  if (!r.U16(value)) {
    r.Seek(at);
    return false;
  }
  return true;
}

// Walks one record whose start item has been read: items up to the end item,
// reading the name or address and the signature, skipping everything else
// by its value. False when the record is cut off by the end of the file.
namespace {

bool WalkRecord(ByteReader& r, const SectionKind& kind, FingerRecord* rec) {
  for (;;) {
    uint32_t tag;
    uint16_t value;
    if (!ReadItem(r, &tag, &value)) return false;
    if (tag == kind.end_tag) {
      rec->end = static_cast<uint32_t>(r.pos());
      return true;
    }
    const size_t data = r.pos();
    const unsigned char* p = r.here();
    if (!r.Skip(value)) return false;
    if (tag == kind.data_tag) {
      rec->data = static_cast<uint32_t>(data);
      if (kind.is_address) {
        rec->has_data = value >= 8;
      } else {
        const void* zero = std::memchr(p, 0, value);
        rec->has_data = 1;
        rec->name_len = zero ? static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - p) : value;
      }
    } else if (tag == FP_SIGNATURE) {
      rec->has_signature = value >= 4;
      if (value >= 4) rec->signature = DecodeU32(p);
    }
  }
}

}  // namespace

uint32_t WalkSection(ByteReader r, const SectionKind& kind, const unsigned char* bytes, FingerRecord* out,
                     uint32_t room, uint32_t* end, int* at_item) {
  uint32_t n = 0;
  *end = static_cast<uint32_t>(r.pos());
  *at_item = 0;
  while (n < room) {
    const size_t at = r.pos();
    uint32_t tag;
    uint16_t value;
    if (!ReadItem(r, &tag, &value)) return n;
    if (tag != kind.record_tag) {
      *at_item = 1;
      return n;
    }
    FingerRecord rec = {};
    rec.start = static_cast<uint32_t>(at);
    if (!WalkRecord(r, kind, &rec)) return n;
    if (!kind.is_address && Nameable(rec)) rec.hash = HashName(bytes + rec.data, rec.name_len);
    out[n++] = rec;
    *end = static_cast<uint32_t>(r.pos());
  }
  // Out of room. A record takes 12 bytes at least and the room is what the
  // data can hold, so the walk ends at the next item: say whether it is a
  // whole one, as a walk without a limit would.
  uint32_t tag;
  uint16_t value;
  if (ReadItem(r, &tag, &value) && tag != kind.record_tag) *at_item = 1;
  return n;
}

// A hash of the folded name, eight bytes per step. Never stored.
uint32_t HashName(const unsigned char* name, uint32_t len) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ len;
  uint32_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t x;
    std::memcpy(&x, name + i, 8);
    h = (h ^ FoldEight(x)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  if (i < len) {
    uint64_t x = 0;
    std::memcpy(&x, name + i, len - i);
    h = (h ^ FoldEight(x)) * 0xFF51AFD7ED558CCDull;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

bool SameName(const unsigned char* a, uint32_t alen, const unsigned char* b, uint32_t blen) {
  return alen == blen && EqualFolded(a, b, alen);
}

void FreeSection(FingerSection& s) {
  OrvelLocalFree(s.records);
  OrvelLocalFree(s.slots);
  s = FingerSection();
}

bool BuildSlots(FingerSection* s, const unsigned char* bytes) {
  OrvelLocalFree(s->slots);
  s->slots = nullptr;
  s->slot_mask = 0;
  const uint32_t n = s->parsed;
  if (n == 0) return true;
  uint32_t slots = 1;
  while (slots < 2 * n) slots <<= 1;
  s->slots = static_cast<uint32_t*>(OrvelLocalMalloc(slots * sizeof(uint32_t)));
  if (!s->slots) return false;
  std::memset(s->slots, 0, slots * sizeof(uint32_t));
  s->slot_mask = slots - 1;
  const uint32_t kAhead = 16;  // the table is far bigger than the caches
  for (uint32_t i = 0; i < n; ++i) {
#if defined(__GNUC__)
    if (i + kAhead < n) __builtin_prefetch(&s->slots[s->records[i + kAhead].hash & s->slot_mask], 1);
#endif
    FingerRecord& rec = s->records[i];
    rec.indexed = 0;
    if (!Nameable(rec)) continue;
    const unsigned char* name = bytes + rec.data;
    uint32_t at = rec.hash & s->slot_mask;
    bool known = false;
    for (uint32_t slot; (slot = s->slots[at]) != 0; at = (at + 1) & s->slot_mask) {
      if (SlotTag(slot) != SlotTag(rec.hash)) continue;
      const FingerRecord& other = s->records[(slot & kSlotIndex) - 1];
      if (SameName(bytes + other.data, other.name_len, name, rec.name_len)) {
        known = true;  // an earlier record of this name answers for it
        break;
      }
    }
    if (!known) {
      s->slots[at] = SlotTag(rec.hash) | (i + 1);
      rec.indexed = 1;
    }
  }
  return true;
}

}  // namespace finger_walk

namespace {

using namespace finger_walk;

// Parses the section at offset. Answers 0, or 4 when memory ran out.
int ParseSection(const unsigned char* bytes, uint32_t size, uint32_t offset, const SectionKind& kind,
                 FingerSection* s) {
  *s = FingerSection();
  ByteReader r(bytes, size);
  uint32_t tag;
  uint16_t value;
  if (!r.Seek(offset) || !ReadItem(r, &tag, &value) || tag != kind.start_tag) return 0;
  s->present = 1;
  s->count_pos = offset + 4;
  s->count = value;
  // At most as many records as the rest of the file could hold. The table
  // starts with room for what the count can say and doubles while the walk
  // fills it, so memory follows the records there are.
  uint32_t most = static_cast<uint32_t>(r.remaining() / 12);
  if (most > kSlotIndex - 1) most = kSlotIndex - 1;
  if (most == 0) most = 1;  // still walked, to learn how the walk ends
  uint32_t room = most < FINGER_MAX_RECORDS + 1 ? most : FINGER_MAX_RECORDS + 1;
  for (;;) {
    s->records = static_cast<FingerRecord*>(OrvelLocalMalloc(room * sizeof(FingerRecord)));
    if (!s->records) return 4;
    s->parsed = WalkSection(r, kind, bytes, s->records, room, &s->end, &s->at_item);
    if (s->parsed < room || room == most) break;
    OrvelLocalFree(s->records);
    s->records = nullptr;
    room = room > most / 2 ? most : room * 2;
  }
  if (kind.is_address) return 0;
  return BuildSlots(s, bytes) ? 0 : 4;
}

// The first record named name, starting with a guess at record `guess`.
const FingerRecord* FindName(const FingerSection& s, const unsigned char* bytes, const char* name,
                             uint32_t guess) {
  if (!s.slots || !name) return nullptr;
  const size_t len = std::strlen(name);
  if (len > FINGER_NAME_MAX) return nullptr;
  const unsigned char* key = reinterpret_cast<const unsigned char*>(name);
  const uint32_t klen = static_cast<uint32_t>(len);
  if (guess < s.parsed) {
    const FingerRecord& rec = s.records[guess];
    if (rec.indexed && SameName(bytes + rec.data, rec.name_len, key, klen)) return &rec;
  }
  const uint32_t hash = HashName(key, klen);
  for (uint32_t at = hash & s.slot_mask, slot; (slot = s.slots[at]) != 0; at = (at + 1) & s.slot_mask) {
    if (SlotTag(slot) != SlotTag(hash)) continue;
    const FingerRecord& rec = s.records[(slot & kSlotIndex) - 1];
    if (SameName(bytes + rec.data, rec.name_len, key, klen)) return &rec;
  }
  return nullptr;
}

}  // namespace

FingerContent::FingerContent()
    : bytes(nullptr),
      size(0),
      directory_pos(0),
      offsets{0, 0, 0, 0},
      auth_pos(0),
      strong_pos(0),
      next_file(0) {
  sectors = files = hidden = FingerSection();
}

FingerContent::~FingerContent() { Clear(); }

void FingerContent::Clear() {
  OrvelLocalFree(bytes);
  bytes = nullptr;
  size = 0;
  directory_pos = 0;
  for (uint32_t& o : offsets) o = 0;
  auth_pos = 0;
  strong_pos = 0;
  FreeSection(sectors);
  FreeSection(files);
  FreeSection(hidden);
  next_file = 0;
}

void FingerContent::Swap(FingerContent& other) {
  std::swap(bytes, other.bytes);
  std::swap(size, other.size);
  std::swap(directory_pos, other.directory_pos);
  std::swap(offsets, other.offsets);
  std::swap(auth_pos, other.auth_pos);
  std::swap(strong_pos, other.strong_pos);
  std::swap(sectors, other.sectors);
  std::swap(files, other.files);
  std::swap(hidden, other.hidden);
  std::swap(next_file, other.next_file);
}

FINGER_STATUS FingerContent::Parse(unsigned char* data, uint32_t data_size) {
  Clear();
  bytes = data;
  size = data_size;
  const FINGER_STATUS judged = FingerJudgeMark(bytes, size);
  if (judged != FINGER_USABLE) return judged;
  ByteReader r(bytes, size);
  r.Seek(FINGER_MARK_SIZE);
  uint32_t tag;
  uint16_t value;
  if (!ReadItem(r, &tag, &value) || tag != FP_FORMAT || !r.Skip(value)) return FINGER_NOT_DATABASE;
  if (!ReadItem(r, &tag, &value) || tag != FP_DIRECTORY || value < 16) return FINGER_NOT_DATABASE;
  directory_pos = static_cast<uint32_t>(r.pos());
  for (uint32_t& o : offsets)
    if (!r.U32(&o)) return FINGER_NOT_DATABASE;
  if (ParseSection(bytes, size, offsets[0], kSectors, &sectors) != 0 ||
      ParseSection(bytes, size, offsets[1], kFiles, &files) != 0 ||
      ParseSection(bytes, size, offsets[3], kHidden, &hidden) != 0)
    return FINGER_STATUS_NO_MEMORY;
  return CheckLayout();
}

const FingerRecord* FingerContent::FindFile(const char* name) const {
  const FingerRecord* rec = FindName(files, bytes, name, next_file);
  if (rec) {
    next_file = static_cast<uint32_t>(rec - files.records) + 1;
    // A walk asks in stored order: the next question is about the next
    // record, whose name is fetched now, while the file is being read.
    if (next_file < files.parsed) __builtin_prefetch(bytes + files.records[next_file].data);
  }
  return rec;
}

const FingerRecord* FingerContent::FindHidden(const char* name) const {
  return FindName(hidden, bytes, name, hidden.parsed);
}

const FingerRecord* FingerContent::FindSector(uint16_t drive, uint16_t cylinder, uint16_t head,
                                              uint16_t sector) const {
  for (uint32_t i = 0; i < sectors.parsed; ++i) {
    const FingerRecord& rec = sectors.records[i];
    if (!rec.has_data) continue;
    const unsigned char* a = bytes + rec.data;
    if (DecodeU16(a) == drive && DecodeU16(a + 2) == cylinder && DecodeU16(a + 4) == head &&
        DecodeU16(a + 6) == sector)
      return &rec;
  }
  return nullptr;
}

const unsigned char* FingerContent::StrongSectorEntry(uint32_t record) const {
  if (!strong_pos || record >= sectors.parsed) return nullptr;
  return bytes + strong_pos + FINGER_STRONG_HEAD + uint64_t(record) * FINGER_STRONG_ENTRY;
}

const unsigned char* FingerContent::StrongFileEntry(uint32_t record) const {
  if (!strong_pos || record >= files.parsed) return nullptr;
  return bytes + strong_pos + FINGER_STRONG_HEAD + (uint64_t(sectors.parsed) + record) * FINGER_STRONG_ENTRY;
}

uint32_t FingerContent::StrongSize() const {
  if (!strong_pos) return 0;
  return FINGER_STRONG_HEAD + (sectors.parsed + files.parsed) * FINGER_STRONG_ENTRY + FINGER_ITEM_SIZE;
}
