// FingerContent::CheckLayout: a database whose headers do not hold is
// damaged. The checks, the sections and the options are found through the
// stored offsets, counts and lengths; a byte changed in any of them would
// otherwise make a check answer "no check" or skip records, so that a run
// over a changed tree passes as clean.
#include <cstring>

#include "fingerprint/finger_format.h"
#include "fingerprint/finger_index.h"
#include "fingerprint/finger_walk.h"
#include "support/byte_reader.h"

namespace {

using finger_walk::ReadItem;

// The item at `at` is tag with value; false when it is not, or not whole.
bool ItemAt(const unsigned char* bytes, uint32_t size, uint64_t at, uint32_t tag, uint16_t value) {
  if (at + FINGER_ITEM_SIZE > size) return false;
  return DecodeU32(bytes + at) == tag && DecodeU16(bytes + at + 4) == value;
}

// The stored count agrees with the records. More records than 16 bits hold
// leave the count saturated (65535) or, from earlier writers, wrapped.
bool CountFits(const FingerSection& s) {
  if (s.count == s.parsed) return true;
  return s.parsed > FINGER_MAX_RECORDS && (s.count == FINGER_MAX_RECORDS || s.count == (s.parsed & 0xFFFFu));
}

// Every record's body length is the bytes its items take, and it holds what
// its kind needs: a name or an address, and a signature where one is kept.
bool RecordsHold(const FingerSection& s, const unsigned char* bytes, bool signed_kind) {
  for (uint32_t i = 0; i < s.parsed; ++i) {
    const FingerRecord& r = s.records[i];
    if (DecodeU16(bytes + r.start + 4) != r.end - r.start - FINGER_ITEM_SIZE) return false;
    if (!r.has_data || (signed_kind && !r.has_signature)) return false;
  }
  return true;
}

// A section is present, ends its walk at `follow` (value 0) and holds its count.
bool SectionHolds(const FingerSection& s, const unsigned char* bytes, uint32_t size, uint32_t follow,
                  bool signed_kind) {
  return s.present && s.at_item && ItemAt(bytes, size, s.end, follow, 0) && CountFits(s) &&
         RecordsHold(s, bytes, signed_kind);
}

// The options list from FP_OPTIONS_BEGIN at `at` to the FP_OPTIONS_END that
// ends right at `hidden`: its stored length says so, and its items, each
// passed over by its value, reach that end item exactly.
bool OptionsHold(const unsigned char* bytes, uint32_t size, uint32_t at, uint32_t hidden) {
  if (hidden < at + 2 * FINGER_ITEM_SIZE || hidden > size) return false;
  if (!ItemAt(bytes, size, at, FP_OPTIONS_BEGIN, uint16_t(hidden - at - FINGER_ITEM_SIZE)) ||
      hidden - at - FINGER_ITEM_SIZE > 0xFFFF)
    return false;
  ByteReader r(bytes, hidden);
  r.Seek(at + FINGER_ITEM_SIZE);
  for (;;) {
    uint32_t tag;
    uint16_t value;
    if (!ReadItem(r, &tag, &value)) return false;
    if (tag == FP_OPTIONS_END) return value == 0 && r.pos() == hidden;
    if (!r.Skip(value)) return false;
  }
}

}  // namespace

FINGER_STATUS FingerContent::CheckLayout() {
  auth_pos = 0;
  strong_pos = 0;
  // The format item (version 0, 1) and the directory of exactly four offsets.
  const uint32_t format_at = FINGER_MARK_SIZE;
  const uint32_t directory_at = format_at + FINGER_ITEM_SIZE + 4;
  if (!ItemAt(bytes, size, format_at, FP_FORMAT, 4) || DecodeU16(bytes + format_at + 6) != 0 ||
      DecodeU16(bytes + format_at + 8) != 1 || !ItemAt(bytes, size, directory_at, FP_DIRECTORY, 16) ||
      directory_pos != directory_at + FINGER_ITEM_SIZE)
    return FINGER_NOT_DATABASE;
  // Each section where the one before it ends.
  if (offsets[0] != directory_pos + 16) return FINGER_NOT_DATABASE;
  if (!SectionHolds(sectors, bytes, size, FP_SECTORS_END, true) ||
      offsets[1] != uint64_t(sectors.end) + FINGER_ITEM_SIZE)
    return FINGER_NOT_DATABASE;
  if (!SectionHolds(files, bytes, size, FP_OPTIONS, true) ||
      offsets[2] != uint64_t(files.end) + FINGER_ITEM_SIZE)
    return FINGER_NOT_DATABASE;
  if (!OptionsHold(bytes, size, offsets[2], offsets[3])) return FINGER_NOT_DATABASE;
  if (!SectionHolds(hidden, bytes, size, FP_END, false)) return FINGER_NOT_DATABASE;
  // After FP_END: the strong digests, with exactly one entry per sector and
  // file record, or nothing; then the end of the file, or the
  // authentication block and then the end of the file.
  uint64_t after = uint64_t(hidden.end) + FINGER_ITEM_SIZE;
  if (after + FINGER_STRONG_HEAD <= size && DecodeU32(bytes + after) == FP_STRONG) {
    if (!ItemAt(bytes, size, after, FP_STRONG, FINGER_STRONG_DATA) ||
        DecodeU16(bytes + after + FINGER_ITEM_SIZE) != FINGER_STRONG_SCHEME ||
        DecodeU32(bytes + after + FINGER_STRONG_SECTORS_AT) != sectors.parsed ||
        DecodeU32(bytes + after + FINGER_STRONG_FILES_AT) != files.parsed)
      return FINGER_NOT_DATABASE;
    const uint64_t entries_end =
        after + FINGER_STRONG_HEAD + (uint64_t(sectors.parsed) + files.parsed) * FINGER_STRONG_ENTRY;
    if (!ItemAt(bytes, size, entries_end, FP_STRONG_END, 0)) return FINGER_NOT_DATABASE;
    strong_pos = static_cast<uint32_t>(after);
    after = entries_end + FINGER_ITEM_SIZE;
  }
  if (after == size) return FINGER_USABLE;
  // The block is of this form (with the series) or of the earlier one.
  const bool seried =
      after + FINGER_AUTH_SIZE == size && ItemAt(bytes, size, after, FP_AUTH, FINGER_AUTH_DATA);
  const bool unseried = after + FINGER_AUTH_SIZE_UNSERIED == size &&
                        ItemAt(bytes, size, after, FP_AUTH, FINGER_AUTH_DATA_UNSERIED);
  if ((!seried && !unseried) || DecodeU16(bytes + after + FINGER_ITEM_SIZE) != FINGER_AUTH_SCHEME)
    return FINGER_NOT_DATABASE;
  auth_pos = static_cast<uint32_t>(after);
  return FINGER_USABLE;
}
