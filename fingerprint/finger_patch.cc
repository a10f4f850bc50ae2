// FingerContent::Patch: the parse of a database after one update, derived
// from the parse before it. A section after the change holds the same bytes
// moved by the size difference, a section that ends (with the item that
// ended its walk) before the change holds the same bytes in place, and the
// changed section differs by exactly the records the update put in, took
// out or rewrote. Anything else is left to a full parse.
#include <cstring>

#include "fingerprint/finger_format.h"
#include "fingerprint/finger_index.h"
#include "fingerprint/finger_walk.h"
#include "support/memory.h"

namespace {

using namespace finger_walk;

const SectionKind& KindOf(int section) { return section == 0 ? kSectors : section == 1 ? kFiles : kHidden; }
int OffsetIndex(int section) { return section == 2 ? 3 : section; }

FingerRecord* NewRecords(uint32_t n) {
  return static_cast<FingerRecord*>(OrvelLocalMalloc((n ? n : 1) * sizeof(FingerRecord)));
}

void Shift(FingerRecord& r, int64_t delta) {
  r.start = uint32_t(r.start + delta);
  r.end = uint32_t(r.end + delta);
  r.data = uint32_t(r.data + delta);
}

// Copies old's records (shifted by delta) and slots (the indices unchanged).
int CarryOver(const FingerSection& old, int64_t delta, FingerSection* s) {
  *s = old;
  s->records = nullptr;
  s->slots = nullptr;
  s->count_pos = uint32_t(old.count_pos + delta);
  s->end = uint32_t(old.end + delta);
  s->records = NewRecords(old.parsed);
  if (!s->records) return 4;
  for (uint32_t i = 0; i < old.parsed; ++i) {
    s->records[i] = old.records[i];
    if (delta) Shift(s->records[i], delta);
  }
  if (old.slots) {
    const uint32_t n = old.slot_mask + 1;
    s->slots = static_cast<uint32_t*>(OrvelLocalMalloc(n * sizeof(uint32_t)));
    if (!s->slots) return 4;
    std::memcpy(s->slots, old.slots, n * sizeof(uint32_t));
  }
  return 0;
}

// New records at the front of a name section whose slots are carried over:
// the old indices move up by m; each new name takes the slot of an older
// record of that name or an empty one. False when the table is too full
// (the caller rebuilds it).
bool SlotsForFront(FingerSection* s, const unsigned char* bytes, uint32_t m) {
  if (!s->slots || 2 * s->parsed > s->slot_mask + 1) return false;
  for (uint32_t at = 0; at <= s->slot_mask; ++at)
    if (s->slots[at]) s->slots[at] += m;  // the index field cannot overflow: see kSlotIndex
  for (uint32_t i = 0; i < m; ++i) {
    FingerRecord& rec = s->records[i];
    rec.indexed = 0;
    if (!Nameable(rec)) continue;
    uint32_t at = rec.hash & s->slot_mask;
    uint32_t slot;
    for (; (slot = s->slots[at]) != 0; at = (at + 1) & s->slot_mask) {
      if (SlotTag(slot) != SlotTag(rec.hash)) continue;
      FingerRecord& other = s->records[(slot & kSlotIndex) - 1];
      if (SameName(bytes + other.data, other.name_len, bytes + rec.data, rec.name_len)) break;
    }
    if (slot != 0) {
      const uint32_t holder = (slot & kSlotIndex) - 1;
      if (holder < i) continue;  // an earlier new record has the name
      s->records[holder].indexed = 0;
    }
    s->slots[at] = SlotTag(rec.hash) | (i + 1);
    rec.indexed = 1;
  }
  return true;
}

}  // namespace

FINGER_STATUS FingerContent::Patch(const FingerContent& old, unsigned char* data, uint32_t data_size,
                                   const FingerChange& change) {
  Clear();
  bytes = data;
  size = data_size;
  const int patched = PatchSections(old, change);
  if (patched == 0) return CheckLayout();
  if (patched != -1) return FINGER_STATUS_NO_MEMORY;
  bytes = nullptr;  // keep the bytes across the Clear of a full parse
  return Parse(data, data_size);
}

int FingerContent::PatchSections(const FingerContent& old, const FingerChange& ch) {
  directory_pos = old.directory_pos;
  if (ch.cut < directory_pos + 16 || directory_pos + 16 > size) return -1;
  for (int i = 0; i < 4; ++i) offsets[i] = DecodeU32(bytes + directory_pos + 4 * std::size_t(i));
  const int64_t delta = int64_t(ch.insert_len) - int64_t(ch.cut_len);
  const uint32_t change_end = ch.cut + ch.cut_len;
  // Besides the cut, an update rewrites the directory's offsets and the
  // changed section's count. A section kept in place must have read none of
  // those bytes: in a damaged file a walk can run over either.
  const FingerSection& changed = ch.section == 0 ? old.sectors : ch.section == 1 ? old.files : old.hidden;
  const uint32_t count_pos = changed.count_pos;
  auto untouched = [&](uint64_t from, uint64_t to) {
    return to <= ch.cut && (to <= directory_pos || from >= directory_pos + 16) &&
           (!changed.present || to <= count_pos || from >= count_pos + 2);
  };

  for (int section = 0; section < 3; ++section) {
    const FingerSection& o = section == 0 ? old.sectors : section == 1 ? old.files : old.hidden;
    FingerSection* s = section == 0 ? &sectors : section == 1 ? &files : &hidden;
    const uint32_t at = old.offsets[OffsetIndex(section)];
    const uint32_t now = offsets[OffsetIndex(section)];
    if (section != ch.section) {
      // Untouched: wholly after the change, or wholly (with what its walk
      // read) before it.
      const bool after = at >= change_end && int64_t(now) == at + delta;
      const bool before = now == at && (o.present ? o.at_item && untouched(at, uint64_t(o.end) + 6)
                                                  : untouched(at, uint64_t(at) + 6));
      if (!after && !before) return -1;
      if (!o.present) continue;
      if (CarryOver(o, after ? delta : 0, s) != 0) return 4;
      continue;
    }
    // Its records, kept or moved, lie past the directory.
    if (!o.present || now != at || o.count_pos + 2 > ch.cut || at < directory_pos + 16) return -1;
    const SectionKind& kind = KindOf(section);
    if (ch.kind == FCH_INSERT_FIRST) {
      // The new records fill the inserted bytes exactly, and the old ones
      // follow them unchanged.
      if (ch.cut != at + 6 || ch.cut_len != 0) return -1;
      ByteReader r(bytes, ch.cut + ch.insert_len);
      r.Seek(ch.cut);
      FingerRecord added[4];
      uint32_t end;
      int at_item;
      const uint32_t m = WalkSection(r, kind, bytes, added, 4, &end, &at_item);
      if (m == 0 || end != ch.cut + ch.insert_len || uint64_t(m) + o.parsed >= kSlotIndex) return -1;
      if (CarryOver(o, delta, s) != 0) return 4;
      s->count_pos = o.count_pos;  // before the change: it stays
      FingerRecord* records = NewRecords(m + o.parsed);
      if (!records) return 4;
      std::memcpy(records, added, m * sizeof(FingerRecord));
      if (o.parsed) std::memcpy(records + m, s->records, o.parsed * sizeof(FingerRecord));
      OrvelLocalFree(s->records);
      s->records = records;
      s->parsed = m + o.parsed;
      if (!kind.is_address && !SlotsForFront(s, bytes, m) && !BuildSlots(s, bytes)) return 4;
    } else if (ch.kind == FCH_REMOVE) {
      if (ch.record >= o.parsed || ch.insert_len != 0 || ch.cut != o.records[ch.record].start ||
          change_end != o.records[ch.record].end)
        return -1;
      if (CarryOver(o, 0, s) != 0) return 4;
      s->end = uint32_t(o.end + delta);
      for (uint32_t i = ch.record + 1; i < o.parsed; ++i) {
        s->records[i - 1] = s->records[i];
        Shift(s->records[i - 1], delta);
      }
      --s->parsed;
      if (!kind.is_address && !BuildSlots(s, bytes)) return 4;
    } else {
      // The same-size rewrite of one record's body: walk that record again.
      const FingerRecord& was = ch.record < o.parsed ? o.records[ch.record] : FingerRecord();
      if (ch.record >= o.parsed || delta != 0 || ch.cut < was.start + 6 || change_end > was.end) return -1;
      ByteReader r(bytes, size);
      r.Seek(was.start);
      FingerRecord again;
      uint32_t end;
      int at_item;
      if (WalkSection(r, kind, bytes, &again, 1, &end, &at_item) != 1 || end != was.end) return -1;
      if (CarryOver(o, 0, s) != 0) return 4;
      again.indexed = was.indexed;
      s->records[ch.record] = again;
      // A renamed record would need the slots built again.
      if (!kind.is_address && !BuildSlots(s, bytes)) return 4;
    }
    s->count = DecodeU16(bytes + s->count_pos);
  }
  return 0;
}

bool FingerContent::SameAs(const FingerContent& other) const {
  if (size != other.size || std::memcmp(bytes, other.bytes, size) != 0 ||
      directory_pos != other.directory_pos || std::memcmp(offsets, other.offsets, sizeof offsets) != 0 ||
      auth_pos != other.auth_pos || strong_pos != other.strong_pos)
    return false;
  const FingerSection* mine[] = {&sectors, &files, &hidden};
  const FingerSection* theirs[] = {&other.sectors, &other.files, &other.hidden};
  for (int i = 0; i < 3; ++i) {
    const FingerSection& a = *mine[i];
    const FingerSection& b = *theirs[i];
    if (a.present != b.present || a.count_pos != b.count_pos || a.count != b.count || a.end != b.end ||
        a.at_item != b.at_item || a.parsed != b.parsed || (a.slots == nullptr) != (b.slots == nullptr))
      return false;
    for (uint32_t r = 0; r < a.parsed; ++r) {
      const FingerRecord& x = a.records[r];
      const FingerRecord& y = b.records[r];
      if (x.start != y.start || x.end != y.end || x.has_data != y.has_data ||
          x.has_signature != y.has_signature || x.indexed != y.indexed ||
          (x.has_data && (x.data != y.data || x.name_len != y.name_len)) ||
          (x.has_signature && x.signature != y.signature) || x.hash != y.hash)
        return false;
    }
  }
  // The lookups answer alike: every indexed record is found as itself.
  for (int i = 1; i < 3; ++i) {
    const FingerSection& a = *mine[i];
    char name[260];
    for (uint32_t r = 0; r < a.parsed; ++r) {
      if (!a.records[r].indexed) continue;
      std::memcpy(name, bytes + a.records[r].data, a.records[r].name_len);
      name[a.records[r].name_len] = 0;
      const FingerRecord* x = i == 1 ? FindFile(name) : FindHidden(name);
      const FingerRecord* y = i == 1 ? other.FindFile(name) : other.FindHidden(name);
      if (!x || !y || x - a.records != int64_t(r) || y - theirs[i]->records != int64_t(r)) return false;
    }
  }
  return true;
}
