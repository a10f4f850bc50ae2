// One fingerprint database held in memory: its bytes, the header fields and
// the records of the three record sections, parsed once with every stored
// length checked, plus hash indexes over the file and hidden names so that
// each lookup costs constant time. Answers are those of a section scan from
// the start: names compare without regard to letter case and the first
// record with a name wins.
#pragma once

#include <cstdint>

#include "fingerprint/finger_format.h"
#include "support/ascii_fold.h"

struct FingerRecord {
  uint32_t start;     // offset of the record's start item
  uint32_t end;       // offset just past its end item
  uint32_t data;      // offset of the stored name, or of the sector address
  uint32_t name_len;  // characters before the zero; above 259 it matches nothing
  uint32_t signature;
  uint32_t hash;     // of the folded name (name records)
  uint8_t has_data;  // a name (file, hidden) or an 8-byte address (sector)
  uint8_t has_signature;
  uint8_t indexed;  // the first record of its name: lookups answer with it
};

// The records of one section, in stored order.
struct FingerSection {
  int present;            // the section offset holds its start item
  uint32_t count_pos;     // offset of the start item's 16-bit count
  uint16_t count;         // the stored count
  uint32_t end;           // just past the last record parsed
  int at_item;            // the walk ended at a whole item that starts no record
  FingerRecord* records;  // `parsed` entries (OrvelLocalMalloc)
  uint32_t parsed;
  uint32_t* slots;     // hash slots: record index + 1, 0 when empty
  uint32_t slot_mask;  // slot count - 1 (a power of two), 0 without slots
};

// One update, in the bytes: [cut, cut + cut_len) of the old content became
// insert_len new bytes; `section` (0 sectors, 1 files, 2 hidden) is the one
// changed: new records put first (FCH_INSERT_FIRST), record `record` removed
// (FCH_REMOVE) or its body rewritten at the same size (FCH_REWRITE).
enum FINGER_CHANGE_KIND { FCH_INSERT_FIRST, FCH_REMOVE, FCH_REWRITE };
struct FingerChange {
  uint32_t cut;
  uint32_t cut_len;
  uint32_t insert_len;
  int section;
  FINGER_CHANGE_KIND kind;
  uint32_t record;
};

class FingerContent {
 public:
  FingerContent();
  ~FingerContent();
  FingerContent(const FingerContent&) = delete;
  FingerContent& operator=(const FingerContent&) = delete;

  // Takes bytes (from OrvelLocalMalloc, freed here from now on) and parses
  // them. Answers a reader status: usable, an older text-format database,
  // not a fingerprint file (also one whose layout does not hold:
  // CheckLayout), or no memory.
  FINGER_STATUS Parse(unsigned char* data, uint32_t size);
  // Takes bytes (as Parse) that are old's bytes with one update applied, as
  // `change` describes, and derives their parse from old's without walking
  // or hashing the unchanged records; a layout it cannot follow that way is
  // parsed in full. Answers as Parse, and the result equals Parse(bytes).
  FINGER_STATUS Patch(const FingerContent& old, unsigned char* data, uint32_t size,
                      const FingerChange& change);
  // Whether two parses hold the same header, records and answers.
  bool SameAs(const FingerContent& other) const;
  // Exchanges everything with other.
  void Swap(FingerContent& other);
  void Clear();

  // The first record whose name equals name (case ignored), or null.
  // A walk that meets the files in stored order finds each right after the
  // previous one, without touching the hash slots.
  const FingerRecord* FindFile(const char* name) const;
  const FingerRecord* FindHidden(const char* name) const;
  // The first sector record with this address, or null.
  const FingerRecord* FindSector(uint16_t drive, uint16_t cylinder, uint16_t head, uint16_t sector) const;

  unsigned char* bytes;
  uint32_t size;
  uint32_t directory_pos;  // offset of the four directory offsets
  uint32_t offsets[4];     // sectors, files, options, hidden
  uint32_t auth_pos;       // offset of the FP_AUTH item, 0 when there is none
  uint32_t strong_pos;     // offset of the FP_STRONG item, 0 when there is none
  // The strong digests' entry of a sector or file record (by its index in
  // its section), null without the section.
  const unsigned char* StrongSectorEntry(uint32_t record) const;
  const unsigned char* StrongFileEntry(uint32_t record) const;
  // Bytes the strong section takes, 0 without one.
  uint32_t StrongSize() const;
  FingerSection sectors;
  FingerSection files;
  FingerSection hidden;

 private:
  // The layout the writer makes, checked on a parse: the format and
  // directory items, each section at its offset with its start item, its
  // count and the item that must follow it, every record's length, the
  // options list whole from its start item to its end item, and after
  // FP_END nothing, or the strong digests with an entry for every sector
  // and file record (found: strong_pos), then nothing or exactly one
  // authentication block (found: auth_pos).
  // FINGER_USABLE when it holds, else FINGER_NOT_DATABASE: one damaged byte
  // in a header must not switch a check off.
  FINGER_STATUS CheckLayout();
  // Patch's work: 0, 4, or -1 when the layout is not one it can follow.
  int PatchSections(const FingerContent& old, const FingerChange& change);

  mutable uint32_t next_file;  // the record after the last one FindFile answered
};
