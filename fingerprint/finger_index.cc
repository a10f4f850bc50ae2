#include "fingerprint/finger_index.h"

#include <cstring>
#include <utility>

#include "fingerprint/finger_format.h"
#include "support/byte_reader.h"
#include "support/memory.h"

namespace {

// How one kind of record section is laid out.
struct SectionKind {
  uint32_t start_tag;
  uint32_t record_tag;
  uint32_t end_tag;
  uint32_t data_tag;   // the name or address item
  int is_address;      // data is an 8-byte address rather than a name
};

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
        rec->name_len =
            zero ? static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - p) : value;
      }
    } else if (tag == FP_SIGNATURE) {
      rec->has_signature = value >= 4;
      if (value >= 4) rec->signature = DecodeU32(p);
    }
  }
}

// Walks the records of a section from just after its start item until the
// first item that does not start a record, or a record cut off by the end of
// the file. Fills out when given; answers the number of records and the end.
uint32_t WalkSection(ByteReader r, const SectionKind& kind, FingerRecord* out, uint32_t* end) {
  uint32_t n = 0;
  for (;;) {
    const size_t at = r.pos();
    *end = static_cast<uint32_t>(at);
    uint32_t tag;
    uint16_t value;
    if (!ReadItem(r, &tag, &value) || tag != kind.record_tag) return n;
    FingerRecord rec = {};
    rec.start = static_cast<uint32_t>(at);
    if (!WalkRecord(r, kind, &rec)) return n;
    if (out) out[n] = rec;
    ++n;
  }
}

uint32_t HashName(const unsigned char* name, uint32_t len) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < len; ++i) {
    h ^= FingerFold(name[i]);
    h *= 16777619u;
  }
  return h;
}

bool SameName(const unsigned char* a, uint32_t alen, const unsigned char* b, uint32_t blen) {
  if (alen != blen) return false;
  for (uint32_t i = 0; i < alen; ++i)
    if (FingerFold(a[i]) != FingerFold(b[i])) return false;
  return true;
}

void FreeSection(FingerSection& s) {
  OrvelLocalFree(s.records);
  OrvelLocalFree(s.slots);
  s = FingerSection();
}

// Parses the section at offset. Answers 0, or 4 when memory ran out.
int ParseSection(const unsigned char* bytes, uint32_t size, uint32_t offset,
                 const SectionKind& kind, FingerSection* s) {
  *s = FingerSection();
  ByteReader r(bytes, size);
  uint32_t tag;
  uint16_t value;
  if (!r.Seek(offset) || !ReadItem(r, &tag, &value) || tag != kind.start_tag) return 0;
  s->present = 1;
  s->count_pos = offset + 4;
  s->count = value;
  const uint32_t n = WalkSection(r, kind, nullptr, &s->end);
  if (n == 0) return 0;
  // Sizes cannot overflow: a record takes at least 12 of at most 2^32 bytes.
  s->records = static_cast<FingerRecord*>(OrvelLocalMalloc(n * sizeof(FingerRecord)));
  if (!s->records) return 4;
  s->parsed = WalkSection(r, kind, s->records, &s->end);
  if (kind.is_address) return 0;

  uint32_t slots = 1;
  while (slots < 2 * n) slots <<= 1;
  s->slots = static_cast<uint32_t*>(OrvelLocalMalloc(slots * sizeof(uint32_t)));
  if (!s->slots) return 4;
  std::memset(s->slots, 0, slots * sizeof(uint32_t));
  s->slot_mask = slots - 1;
  for (uint32_t i = 0; i < s->parsed; ++i) {
    const FingerRecord& rec = s->records[i];
    if (!rec.has_data || rec.name_len > FINGER_NAME_MAX) continue;
    const unsigned char* name = bytes + rec.data;
    uint32_t at = HashName(name, rec.name_len) & s->slot_mask;
    bool known = false;
    while (s->slots[at] != 0) {
      const FingerRecord& other = s->records[s->slots[at] - 1];
      if (SameName(bytes + other.data, other.name_len, name, rec.name_len)) {
        known = true;  // an earlier record of this name answers for it
        break;
      }
      at = (at + 1) & s->slot_mask;
    }
    if (!known) s->slots[at] = i + 1;
  }
  return 0;
}

const FingerRecord* FindName(const FingerSection& s, const unsigned char* bytes, const char* name) {
  if (!s.slots || !name) return nullptr;
  const size_t len = std::strlen(name);
  if (len > FINGER_NAME_MAX) return nullptr;
  const unsigned char* key = reinterpret_cast<const unsigned char*>(name);
  const uint32_t klen = static_cast<uint32_t>(len);
  for (uint32_t at = HashName(key, klen) & s.slot_mask; s.slots[at] != 0;
       at = (at + 1) & s.slot_mask) {
    const FingerRecord& rec = s.records[s.slots[at] - 1];
    if (SameName(bytes + rec.data, rec.name_len, key, klen)) return &rec;
  }
  return nullptr;
}

}  // namespace

FingerContent::FingerContent() : bytes(nullptr), size(0), directory_pos(0), offsets{0, 0, 0, 0} {
  sectors = files = hidden = FingerSection();
}

FingerContent::~FingerContent() { Clear(); }

void FingerContent::Clear() {
  OrvelLocalFree(bytes);
  bytes = nullptr;
  size = 0;
  directory_pos = 0;
  for (uint32_t& o : offsets) o = 0;
  FreeSection(sectors);
  FreeSection(files);
  FreeSection(hidden);
}

void FingerContent::Swap(FingerContent& other) {
  std::swap(bytes, other.bytes);
  std::swap(size, other.size);
  std::swap(directory_pos, other.directory_pos);
  std::swap(offsets, other.offsets);
  std::swap(sectors, other.sectors);
  std::swap(files, other.files);
  std::swap(hidden, other.hidden);
}

int FingerContent::Parse(unsigned char* data, uint32_t data_size) {
  Clear();
  bytes = data;
  size = data_size;
  const int judged = FingerJudgeMark(bytes, size);
  if (judged != 0) return judged;
  ByteReader r(bytes, size);
  r.Seek(FINGER_MARK_SIZE);
  uint32_t tag;
  uint16_t value;
  if (!ReadItem(r, &tag, &value) || tag != FP_FORMAT || !r.Skip(value)) return 2;
  if (!ReadItem(r, &tag, &value) || tag != FP_DIRECTORY || value < 16) return 2;
  directory_pos = static_cast<uint32_t>(r.pos());
  for (uint32_t& o : offsets)
    if (!r.U32(&o)) return 2;
  if (ParseSection(bytes, size, offsets[0], kSectors, &sectors) != 0 ||
      ParseSection(bytes, size, offsets[1], kFiles, &files) != 0 ||
      ParseSection(bytes, size, offsets[3], kHidden, &hidden) != 0)
    return 4;
  return 0;
}

const FingerRecord* FingerContent::FindFile(const char* name) const {
  return FindName(files, bytes, name);
}

const FingerRecord* FingerContent::FindHidden(const char* name) const {
  return FindName(hidden, bytes, name);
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
