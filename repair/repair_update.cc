// Accepted changes in the repair database. An update never edits the file in
// place: the changed copy is written beside the database (the same
// directory, so the replace cannot cross volumes), flushed to the disk, and
// put in place by one atomic replace. Until that replace the database is the
// old one under its own name; if anything fails the copy is deleted, the
// reader reopens the old file and its index stays as it was.
//
// A change is a list of edits of the old file, in offset order: bytes
// [at, at + remove) are replaced by `insert`. Everything between edits is
// copied as if read at its old offset and written at its new one, so that it
// is scrambled again for the place it moves to.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fingerprint/signature.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "port/slice.h"
#include "repair/file_repair.h"
#include "repair/repair_create.h"
#include "repair/repair_read.h"
#include "repair/scramble.h"
#include "support/ascii_fold.h"
#include "support/byte_reader.h"

namespace {

struct Edit {
  uint32_t at;
  uint32_t remove;
  std::string insert;  // unscrambled
};

std::string Head(uint32_t tag, uint16_t length) {
  std::string s;
  AppendU32(s, tag);
  AppendU16(s, length);
  return s;
}

// The new offset of an old offset that lies outside every removed range.
uint32_t MapOffset(const std::vector<Edit>& edits, uint32_t old) {
  int64_t delta = 0;
  for (const Edit& e : edits) {
    if (uint64_t(e.at) + e.remove > old) break;
    delta += int64_t(e.insert.size()) - int64_t(e.remove);
  }
  return uint32_t(int64_t(old) + delta);
}

bool Removed(const std::vector<Edit>& edits, uint32_t old) {
  for (const Edit& e : edits)
    if (old >= e.at && old - e.at < e.remove) return true;
  return false;
}

// Moves an index through the edits: records in removed ranges are marked
// gone, the others take their new offsets. Names keep their slots.
void MoveIndex(const std::vector<Edit>& edits, RepairSectionIndex& index) {
  for (uint32_t& o : index.offset) {
    if (o == RepairSectionIndex::kGone) continue;
    o = Removed(edits, o) ? RepairSectionIndex::kGone : MapOffset(edits, o);
  }
}

const char* AfterLastDot(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : "";
}

bool SameText(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = AsciiUpper(static_cast<unsigned char>(*a));
    const unsigned char y = AsciiUpper(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

struct RepairRead::Change {
  std::vector<Edit> edits;  // in offset order, none before the index item's offsets
};

namespace {

// data ^= key, n bytes, eight at a time.
void XorInto(unsigned char* data, const unsigned char* key, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, data + i, 8);
    std::memcpy(&b, key + i, 8);
    a ^= b;
    std::memcpy(data + i, &a, 8);
  }
  for (; i < n; ++i) data[i] ^= key[i];
}

// Copies old [from, to) to the output at its current position, re-keyed for
// the new offset: the result is what reading with MY_fread at the old offset
// and writing with MY_fwrite at the new one gives, in one pass. A stretch
// that keeps its offset modulo 256 (the plain header among them) is copied
// unchanged.
int CopyStretch(std::FILE* in, std::FILE* out, uint32_t from, uint32_t to,
                std::vector<unsigned char>& block) {
  if (from > to || from > uint32_t(LONG_MAX)) return 0;
  long there = std::ftell(out);
  if (there < 0 || std::fseek(in, long(from), SEEK_SET) != 0) return 0;
  const uint32_t shift = (uint32_t(there) - from) & 0xFF;
  // rekey[i] turns the byte stored at old offset `from + i` into the byte
  // stored at new offset `there + i`; it repeats every 256 bytes, and the
  // block size is a multiple of 256.
  std::vector<unsigned char> rekey;
  if (shift) {
    rekey.resize(block.size());
    for (size_t i = 0; i < rekey.size(); ++i)
      rekey[i] = ScrambleKey(uint32_t(from + i)) ^ ScrambleKey(uint32_t(from + i + shift));
  }
  while (from < to) {
    Slice(SLICE_ENGINE);
    size_t n = std::min<uint32_t>(to - from, uint32_t(block.size()));
    if (std::fread(block.data(), 1, n, in) != n) return 0;
    if (shift) XorInto(block.data(), rekey.data(), n);
    if (PlatformFwrite(block.data(), 1, n, out) != n) return 0;
    from += uint32_t(n);
  }
  return 1;
}

}  // namespace

int RepairRead::ApplyChange(const Change& change) {
  // Never built from a copy another run has replaced since it was opened
  // (held updates checked that when they began, and read their own copy).
  if (!holding && !OnDiskAsRead()) return 0;
  UseKey();
  char temp[260];
  std::FILE* out = CreateTempStreamBeside(path, "UPD", temp);
  if (!out) return 0;
  // Copy and edit.
  std::vector<unsigned char> block(std::size_t(64) * 1024);
  uint32_t pos = 0;
  int ok = 1;
  for (const Edit& e : change.edits) {
    ok = ok && e.at >= pos && e.at <= file_size && e.remove <= file_size - e.at &&
         CopyStretch(work_file, out, pos, e.at, block);
    if (ok && !e.insert.empty()) {
      std::string bytes = e.insert;
      ok = MY_fwrite(&bytes[0], 1, unsigned(bytes.size()), out) == bytes.size();
    }
    if (!ok) break;
    pos = e.at + e.remove;
  }
  ok = ok && CopyStretch(work_file, out, pos, file_size, block);
  ok = ok && PlatformFsync(out);
  ok = PlatformFclose(out) && ok;
  if (ok && holding) {
    // The copy stands in for the database until the accept puts it in
    // place; the copy it was made from is no longer needed.
    std::fclose(work_file);
    work_file = nullptr;
    if (held[0]) PlatformRemove(held);
    std::strcpy(held, temp);
  } else if (ok) {
    // The stream must be closed for the replace to succeed on every
    // platform; it is reopened on whichever file holds the database.
    std::fclose(work_file);
    work_file = nullptr;
    ok = PlatformReplace(temp, path);
  }
  if (!ok) {
    PlatformRemove(temp);
    if (!work_file && !Reopen()) valid = 0;
    return 0;
  }
  // The new database is in place (or its held copy is made).
  sector_offset = MapOffset(change.edits, sector_offset);
  com_offset = MapOffset(change.edits, com_offset);
  exe_offset = MapOffset(change.edits, exe_offset);
  MoveIndex(change.edits, com_index);
  MoveIndex(change.edits, exe_index);
  // A held copy stays closed until the next update reads it: a file that
  // is open cannot be renamed on every platform.
  if (!holding && !Reopen()) valid = 0;
  return 1;
}

int RepairRead::BeginHeld() {
  if (holding || !valid || !OnDiskAsRead()) return 0;
  saved.sector_offset = sector_offset;
  saved.com_offset = com_offset;
  saved.exe_offset = exe_offset;
  saved.indexed = indexed;
  saved.com_index = com_index;
  saved.exe_index = exe_index;
  holding = true;
  return 1;
}

void RepairRead::EndHeld(int kept) {
  if (!holding) return;
  holding = false;
  if (!kept) {
    // Closed first: an open file cannot be deleted on every platform.
    if (work_file) std::fclose(work_file);
    work_file = nullptr;
    if (held[0]) PlatformRemove(held);
    sector_offset = saved.sector_offset;
    com_offset = saved.com_offset;
    exe_offset = saved.exe_offset;
    indexed = saved.indexed;
    com_index = std::move(saved.com_index);
    exe_index = std::move(saved.exe_index);
  }
  saved = Saved();
  // The reader follows the database under its name: the old one, or the
  // held copy now renamed over it.
  held[0] = 0;
  if (!Reopen()) valid = 0;
}

namespace {

// The edit of the RT_INDEX offsets for the change's other edits.
Edit OffsetsEdit(const std::vector<Edit>& edits, uint32_t sector, uint32_t com, uint32_t exe) {
  Edit e{REPAIR_PLAIN_SIZE + REPAIR_ITEM_HEAD, 12, std::string()};
  AppendU32(e.insert, MapOffset(edits, sector));
  AppendU32(e.insert, MapOffset(edits, com));
  AppendU32(e.insert, MapOffset(edits, exe));
  return e;
}

// The size of the result must stay addressable by 32-bit offsets.
bool Fits(const std::vector<Edit>& edits, uint32_t file_size) {
  int64_t size = file_size;
  for (const Edit& e : edits) size += int64_t(e.insert.size()) - int64_t(e.remove);
  return size >= 0 && size <= int64_t(LONG_MAX) && size <= int64_t(0xFFFFFFFFu);
}

}  // namespace

int RepairRead::UpdateNew(File& file) {
  failure = RU_NOTHING;  // only COM and EXE files have records
  char ext[4];
  file.FileExtension(ext);
  if (SameText(ext, "EXE")) return UpdateAnEXE(file);
  if (SameText(ext, "COM")) return UpdateACOM(file);
  return 0;
}

namespace {

const uint32_t kFirstEditable = REPAIR_PLAIN_SIZE + REPAIR_ITEM_HEAD + 12;

}  // namespace

int RepairRead::UpdateACOM(File& file) { return UpdateRecordAdd(file, REPAIR_KIND_COM); }
int RepairRead::UpdateAnEXE(File& file) { return UpdateRecordAdd(file, REPAIR_KIND_EXE); }

int RepairRead::UpdateRecordAdd(File& file, REPAIR_KIND exe) {
  Slice(SLICE_ENGINE);
  failure = RU_FAILED;
  if (!valid || (!work_file && !Reopen())) return 0;
  EnsureIndexes();  // of the database before the change, which moves it along
  uint32_t section = exe ? exe_offset : com_offset;
  uint32_t tag;
  uint16_t count;
  if (!ReadHead(section, &tag, &count) || tag != (exe ? RT_EXE_SECTION : RT_COM_SECTION)) return 0;
  if (section < kFirstEditable) return 0;
  uint32_t sum;
  if (!RepairChecksum(file, &sum)) return 0;
  RepairRegionSizes sizes{start_size, end_size, entry_size};
  std::string record;
  if (exe ? !RepairCollectEXE(file, sum, sizes, &record) : !RepairCollectCOM(file, sum, sizes, &record)) {
    // The file was just read whole for its checksum: it is too short to
    // hold the regions of a record.
    failure = RU_NOTHING;
    return 0;
  }
  std::vector<Edit> edits;
  edits.push_back({section, REPAIR_ITEM_HEAD,
                   Head(exe ? RT_EXE_SECTION : RT_COM_SECTION, RepairSavedCount(count, 1, 0)) + record});
  if (!Fits(edits, file_size)) return 0;
  Change change;
  change.edits.push_back(OffsetsEdit(edits, sector_offset, com_offset, exe_offset));
  change.edits.insert(change.edits.end(), edits.begin(), edits.end());
  if (!ApplyChange(change)) return 0;
  // The new record is the first of its section: it shadows older ones.
  RepairSectionIndex& index = exe ? exe_index : com_index;
  char name[260];
  file.PathName(name);
  name[259] = 0;
  std::vector<uint32_t>& slots = index.by_name[RepairNameKey(name, 259)];
  slots.insert(slots.begin(), uint32_t(index.offset.size()));
  index.offset.push_back((exe ? exe_offset : com_offset) + REPAIR_ITEM_HEAD);
  index.size.push_back(uint32_t(record.size()));
  return 1;
}

int RepairRead::UpdateDeleted(const char* name) {
  Slice(SLICE_ENGINE);
  failure = RU_FAILED;
  const char* ext = AfterLastDot(name);
  REPAIR_KIND exe;
  if (SameText(ext, "com"))
    exe = REPAIR_KIND_COM;
  else if (SameText(ext, "exe"))
    exe = REPAIR_KIND_EXE;
  else
    return 1;  // only COM and EXE files have records
  if (!valid || (!work_file && !Reopen())) return 0;
  EnsureIndexes();
  uint32_t section = exe ? exe_offset : com_offset;
  uint32_t tag;
  uint16_t count;
  if (!ReadHead(section, &tag, &count) || tag != (exe ? RT_EXE_SECTION : RT_COM_SECTION)) return 0;
  if (section < kFirstEditable) return 0;
  RepairSectionIndex& index = exe ? exe_index : com_index;
  const uint16_t new_count = RepairSavedCount(count, -1, index.Live());
  const std::string key = RepairNameKey(name, 259);
  long slot = index.First(key);
  if (slot < 0) {
    failure = RU_NOTHING;
    return 0;
  }
  const uint32_t at = index.offset[size_t(slot)], size = index.size[size_t(slot)];
  if (at < section + REPAIR_ITEM_HEAD) return 0;
  std::vector<Edit> edits;
  edits.push_back({section, REPAIR_ITEM_HEAD, Head(exe ? RT_EXE_SECTION : RT_COM_SECTION, new_count)});
  edits.push_back({at, size, std::string()});
  Change change;
  change.edits.push_back(OffsetsEdit(edits, sector_offset, com_offset, exe_offset));
  change.edits.insert(change.edits.end(), edits.begin(), edits.end());
  if (!ApplyChange(change)) return 0;
  // The name's next record, if any, is now the first.
  std::vector<uint32_t>& slots = index.by_name[key];
  slots.erase(slots.begin());
  if (slots.empty()) index.by_name.erase(key);
  return 1;
}

int RepairRead::UpdateSector(unsigned short drive, unsigned short cylinder, unsigned short head,
                             unsigned short sector) {
  Slice(SLICE_ENGINE);
  failure = RU_FAILED;
  if (!valid || drive > 0xFF || (!work_file && !Reopen())) return 0;
  uint32_t at;
  std::vector<unsigned char> body;
  if (!FindSector(drive, cylinder, head, sector, &at, &body)) {
    // No record a lookup would find: none that could be written back.
    failure = RU_NOTHING;
    return 0;
  }
  if (at < kFirstEditable) return 0;
  // The stored buffer is the sector followed by filler, as at creation.
  unsigned char data[SIGNATURE_BUFFER_SIZE];
  for (unsigned char& b : data) b = static_cast<unsigned char>(std::rand() % 255);
  if (rwabs(2, static_cast<unsigned char>(drive), cylinder, head, sector, data) != 0) return 0;
  uint32_t sum = uint32_t(RepairSectorChecksum(data));
  std::string record = Head(RT_SECTOR_RECORD, REPAIR_SECTOR_BODY);
  record += Head(RT_SECTOR_ADDRESS, 8);
  AppendU16(record, drive);
  AppendU16(record, cylinder);
  AppendU16(record, head);
  AppendU16(record, sector);
  record += Head(RT_SECTOR_DATA, REPAIR_SECTOR_DATA);
  record.append(reinterpret_cast<const char*>(data), REPAIR_SECTOR_DATA);
  record += Head(RT_CHECKSUM, 4);
  AppendU32(record, sum);
  record += Head(RT_SECTOR_RECORD_END, 0);
  // A record of the standard size is replaced in place; any other is
  // replaced by one of the standard size and what follows moves.
  std::vector<Edit> edits;
  edits.push_back({at, uint32_t(REPAIR_ITEM_HEAD + body.size()), record});
  if (!Fits(edits, file_size)) return 0;
  Change change;
  change.edits.push_back(OffsetsEdit(edits, sector_offset, com_offset, exe_offset));
  change.edits.insert(change.edits.end(), edits.begin(), edits.end());
  return ApplyChange(change);
}
