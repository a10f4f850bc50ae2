// The pieces the fingerprint content is parsed and patched with: walking the
// records of a section, hashing names, and the hash slots over them. Shared
// by finger_index.cc (whole parse) and finger_patch.cc (one update applied
// to a parsed content).
#pragma once

#include <cstdint>

#include "fingerprint/finger_index.h"
#include "support/byte_reader.h"

namespace finger_walk {

// How one kind of record section is laid out.
struct SectionKind {
  uint32_t start_tag;
  uint32_t record_tag;
  uint32_t end_tag;
  uint32_t data_tag;  // the name or address item
  int is_address;     // data is an 8-byte address rather than a name
};

extern const SectionKind kSectors, kFiles, kHidden;

bool ReadItem(ByteReader& r, uint32_t* tag, uint16_t* value);

// Walks records from r's position until the first item that does not start
// a record, a record cut off by the end of the data, or `room` records.
// Fills out (with each name's hash); answers the number of records, sets
// *end just past the last one and *at_item when the walk ended at a whole
// item that starts no record (so it depends on no byte past *end + 6).
uint32_t WalkSection(ByteReader r, const SectionKind& kind, const unsigned char* bytes, FingerRecord* out,
                     uint32_t room, uint32_t* end, int* at_item);

uint32_t HashName(const unsigned char* name, uint32_t len);
bool SameName(const unsigned char* a, uint32_t alen, const unsigned char* b, uint32_t blen);

// A slot holds the record index + 1 in its low 24 bits and the top 8 bits of
// the name's hash above them, so most probes that meet another name are
// settled without reading that record; the position in the table comes from
// the hash's low bits. More records than the 24 bits hold cannot occur: the
// file is at most 64 MB and a record takes at least 12 bytes.
const uint32_t kSlotIndex = 0xFFFFFF;
inline uint32_t SlotTag(uint32_t hash) { return hash & 0xFF000000u; }
// A record a name lookup can answer with.
inline bool Nameable(const FingerRecord& r) { return r.has_data && r.name_len <= 259; }

// (Re)builds the slots of a name section from its records' stored hashes and
// marks the first record of each name `indexed`. False when memory ran out.
bool BuildSlots(FingerSection* s, const unsigned char* bytes);

void FreeSection(FingerSection& s);

}  // namespace finger_walk
