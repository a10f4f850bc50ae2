/*
 * Opens a scrambled repair database, finds program and sector records in it, writes recorded
 * sectors back and classifies changed programs. Construction opens the stream and checks the
 * header, which yields the seed and three section offsets; only then is valid set. Lookups by name
 * use two indexes, built on first need, to get a file offset, then read and parse that record from
 * the file. Sector lookups scan their section each time. Reads behind the plain header go through
 * ReadAt, which first puts this database's key back, because the key table is process-wide.
 */
#include "repair/repair_read.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "config/flags.h"
#include "fingerprint/signature.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/stdio_file.h"
#include "port/slice.h"
#include "repair/repair_create.h"
#include "repair/scramble.h"
#include "support/ascii_fold.h"
#include "support/byte_reader.h"

namespace {

void FreeBuffer(void* p) { OrvelLocalFree(p); }

// A heap copy of n bytes (n may be 0: a one-byte buffer), or null.
unsigned char* CopyOut(const unsigned char* data, size_t n, size_t extra) {
  // An item missing from a record arrives as null data with n 0 and still gets a buffer, so a null
  // result means that the allocation failed.
  unsigned char* p = static_cast<unsigned char*>(OrvelLocalMalloc(unsigned((n + extra) ? (n + extra) : 1)));
  if (!p) return nullptr;
  if (n) std::memcpy(p, data, n);
  for (size_t i = 0; i < extra; ++i) p[n + i] = 0;
  return p;
}

char Folded(char c) { return char(AsciiUpper(static_cast<unsigned char>(c))); }

}  // namespace

void repair_struct::Clear() {
  FreeBuffer(name);
  FreeBuffer(start);
  FreeBuffer(entry);
  FreeBuffer(end);
  FreeBuffer(header);
  kind = REPAIR_KIND_COM;
  // The pointers are nulled after release, so a later Clear, such as the destructor's, cannot free
  // the same buffers twice.
  name = nullptr;
  size = checksum = 0;
  start = entry = end = header = nullptr;
  start_len = entry_len = end_len = header_len = 0;
  date = time = 0;
}

repair_struct::~repair_struct() { Clear(); }

std::string RepairNameKey(const char* name, size_t max_len) {
  // A name inside a record need not end in a NUL, so max_len bounds the scan.
  size_t n = 0;
  while (n < max_len && name[n]) ++n;
  std::string key(name, n);
  for (char& c : key) c = Folded(c);
  return key;
}

// Fills a local view and copies it to *out only at the record end item, so a malformed body leaves
// *out alone. The view points into body and is good only while that buffer is unchanged. Apart
// from the name, a repeated item overwrites the earlier one and a missing item leaves its default.
int RepairParseRecord(REPAIR_KIND exe, const unsigned char* body, size_t n, RepairRecordView* out) {
  const uint32_t t_name = exe ? RT_EXE_NAME : RT_COM_NAME;
  const uint32_t t_start = exe ? RT_EXE_START : RT_COM_START;
  const uint32_t t_end = exe ? RT_EXE_END : RT_COM_END;
  const uint32_t t_entry = exe ? RT_EXE_ENTRY : RT_COM_ENTRY;
  const uint32_t t_record_end = exe ? RT_EXE_RECORD_END : RT_COM_RECORD_END;
  RepairRecordView v;
  int names = 0;
  ByteReader r(body, n);
  for (;;) {
    uint32_t tag;
    uint16_t len;
    const unsigned char* data;
    if (!r.U32(&tag) || !r.U16(&len)) return 0;
    if (tag == t_record_end) {
      // The end item must also be the last thing in the body: if it closes at byte 24 of 30, the
      // record is refused.
      if (len != 0 || r.remaining() != 0 || names != 1) return 0;
      *out = v;
      return 1;
    }
    if (!r.View(&data, len)) return 0;
    if (tag == t_name) {
      ++names;
      v.name = data;
      v.name_len = len;
    } else if (tag == RT_FILE_SIZE || tag == RT_CHECKSUM || tag == RT_DATE_TIME) {
      // The length is checked before decoding because the decoders below read four bytes whatever
      // len says.
      if (len != 4) return 0;
      if (tag == RT_FILE_SIZE) v.size = DecodeU32(data);
      if (tag == RT_CHECKSUM) v.checksum = DecodeU32(data);
      if (tag == RT_DATE_TIME) {
        v.date = DecodeU16(data);
        v.time = DecodeU16(data + 2);
      }
    } else if (exe && tag == RT_EXE_HEADER) {
      v.header = data;
      v.header_len = len;
    } else if (tag == t_start) {
      v.start = data;
      v.start_len = len;
    } else if (tag == t_end) {
      v.end = data;
      v.end_len = len;
    } else if (tag == t_entry) {
      v.entry = data;
      v.entry_len = len;
    }
  }
}

int RepairParseSector(const unsigned char* body, size_t n, RepairSectorView* out) {
  RepairSectorView v;
  int have_address = 0, have_data = 0, have_checksum = 0;
  ByteReader r(body, n);
  for (;;) {
    uint32_t tag;
    uint16_t len;
    const unsigned char* data;
    if (!r.U32(&tag) || !r.U16(&len)) return 0;
    if (tag == RT_SECTOR_RECORD_END) {
      // Separate flags are needed because zero can be a real address or checksum, so the view's
      // values cannot show that an item was missing.
      if (len != 0 || r.remaining() != 0 || !have_address || !have_data || !have_checksum) return 0;
      *out = v;
      return 1;
    }
    if (!r.View(&data, len)) return 0;
    if (tag == RT_SECTOR_ADDRESS) {
      if (len != 8) return 0;
      v.drive = DecodeU16(data);
      v.cylinder = DecodeU16(data + 2);
      v.head = DecodeU16(data + 4);
      v.sector = DecodeU16(data + 6);
      have_address = 1;
    } else if (tag == RT_SECTOR_DATA) {
      // RepairSector copies 512 bytes from this data, so a shorter item must not pass.
      if (len < 512) return 0;
      v.data = data;
      v.data_len = len;
      have_data = 1;
    } else if (tag == RT_CHECKSUM) {
      if (len != 4) return 0;
      v.checksum = DecodeU32(data);
      have_checksum = 1;
    }
  }
}

RepairRead::RepairRead(const char* name)
    : valid(0),
      failure(RU_FAILED),
      work_file(nullptr),
      sector_offset(0),
      exe_offset(0),
      com_offset(0),
      start_size(16),
      end_size(16),
      entry_size(16),
      file_size(0),
      seed(0) {
  path[0] = 0;
  size_t n = std::strlen(name);
  // The longest path that fits is 259 characters plus the NUL; for a longer one valid stays 0 and
  // nothing is opened.
  if (n >= sizeof path) return;
  std::memcpy(path, name, n + 1);
  if (!Reopen() || !ReadHeader()) return;
  valid = 1;
}

RepairRead::~RepairRead() {
  if (work_file) std::fclose(work_file);
  // Updates still held at this point are dropped with their copy. The stream is closed first
  // because it may be reading that very file.
  if (held[0]) PlatformRemove(held);
}

int RepairRead::Reopen() {
  if (work_file) std::fclose(work_file);
  work_file = PlatformFopen(held[0] ? held : path, "rb");
  if (!work_file) return 0;
  long size = -1;
  if (std::fseek(work_file, 0, SEEK_END) == 0) size = std::ftell(work_file);
  // Offsets in the database are 32-bit, so a larger file could not be addressed. A failed seek or
  // tell leaves size at -1 and ends here too.
  if (size < 0 || uint64_t(size) > 0xFFFFFFFFu) {
    std::fclose(work_file);
    work_file = nullptr;
    return 0;
  }
  file_size = uint32_t(size);
  if (!FileStampOfStream(work_file, &stamp)) stamp = FileStamp();
  return 1;
}

int RepairRead::OnDiskAsRead() {
  FileStamp now;
  return work_file && FileStampOf(path, &now) && SameFileStamp(now, stamp) ? 1 : 0;
}

int RepairRead::ReadHeader() {
  unsigned char plain[REPAIR_PLAIN_SIZE];
  // These bytes are stored unscrambled and are read with plain fread: the seed that ReadAt depends
  // on is among them, at offset 38.
  if (file_size < REPAIR_PLAIN_SIZE || std::fseek(work_file, 0, SEEK_SET) != 0 ||
      std::fread(plain, 1, sizeof plain, work_file) != sizeof plain)
    return 0;
  if (std::memcmp(plain, RepairSignature, 32) != 0) return 0;
  if (DecodeU32(plain + 32) != RT_SCRAMBLE || DecodeU16(plain + 36) != 4) return 0;
  if (DecodeU16(plain + 40) != 1) return 0;
  seed = DecodeU16(plain + 38);
  // The table is rebuilt outright here; UseKey would skip that if encryption_checksum already
  // happened to equal the seed.
  encryption_checksum = seed;
  InitDecr();
  uint32_t tag;
  uint16_t len;
  unsigned char offsets[12];
  if (!ReadHead(REPAIR_PLAIN_SIZE, &tag, &len) || tag != RT_INDEX || len < 12) return 0;
  if (!ReadAt(REPAIR_PLAIN_SIZE + REPAIR_ITEM_HEAD, offsets, 12)) return 0;
  // The order is sector, COM, EXE. The offsets are not checked here; one outside the file makes
  // ReadAt fail when its section is read.
  sector_offset = DecodeU32(offsets);
  com_offset = DecodeU32(offsets + 4);
  exe_offset = DecodeU32(offsets + 8);
  return 1;
}

void RepairRead::UseKey() {
  if (encryption_checksum == seed) return;
  encryption_checksum = seed;
  InitDecr();
}

int RepairRead::ReadAt(uint32_t offset, void* out, uint32_t n) {
  UseKey();
  // Comparing n with the bytes left avoids a 32-bit wrap: at offset 100 of a 120-byte file, 20
  // passes and 21 fails. The offset test must come before that subtraction. The LONG_MAX test
  // matters where long has 32 bits, since fseek takes a long.
  if (!work_file || offset > file_size || n > file_size - offset || offset > uint32_t(LONG_MAX)) return 0;
  // Records are mostly read one after the other: a stream already there
  // needs no seek (each seek would cost a system call).
  const bool there =
      std::ftell(work_file) == long(offset) && !std::feof(work_file) && !std::ferror(work_file);
  // The seek also clears the end-of-file mark, so a stream at the right place but with that mark
  // set still has to seek.
  if (!there && std::fseek(work_file, long(offset), SEEK_SET) != 0) return 0;
  return n == 0 || MY_fread(out, 1, n, work_file) == n;
}

int RepairRead::ReadHead(uint32_t offset, uint32_t* tag, uint16_t* length) {
  unsigned char b[REPAIR_ITEM_HEAD];
  if (!ReadAt(offset, b, sizeof b)) return 0;
  *tag = DecodeU32(b);
  *length = DecodeU16(b + 4);
  return 1;
}

int RepairRead::ReadRecord(uint32_t offset, uint32_t tag, std::vector<unsigned char>* body) {
  uint32_t t;
  uint16_t len;
  if (!ReadHead(offset, &t, &len) || t != tag) return 0;
  // The length has 16 bits, so a damaged one allocates at most 65535 bytes before ReadAt refuses
  // it.
  body->resize(len);
  return ReadAt(offset + REPAIR_ITEM_HEAD, body->data(), len);
}

void RepairRead::BuildIndex(REPAIR_KIND exe, RepairSectionIndex& index) {
  index.Clear();
  uint32_t section = exe ? exe_offset : com_offset;
  uint32_t tag;
  uint16_t count;
  if (!ReadHead(section, &tag, &count) || tag != (exe ? RT_EXE_SECTION : RT_COM_SECTION)) return;
  const uint32_t record_tag = exe ? RT_EXE_RECORD : RT_COM_RECORD;
  std::vector<unsigned char> body;
  uint32_t at = section + REPAIR_ITEM_HEAD;
  RepairRecordView v;
  // Each record starts where the last one ended: a six-byte head at 100 with a 50-byte body puts
  // the next at 156. The section's count is not used; the first item that fails to read or parse
  // ends the walk, and the records before it stay indexed.
  while (ReadRecord(at, record_tag, &body) && RepairParseRecord(exe, body.data(), body.size(), &v)) {
    uint32_t size = REPAIR_ITEM_HEAD + uint32_t(body.size());
    std::string key = RepairNameKey(reinterpret_cast<const char*>(v.name), v.name_len);
    // The slot is the length of offset before its push, so this line must come first: the third
    // record gets slot 2. A repeated name adds its slot behind the earlier ones.
    index.by_name[key].push_back(uint32_t(index.offset.size()));
    index.offset.push_back(at);
    index.size.push_back(size);
    at += size;
  }
}

void RepairRead::BuildIndexes() {
  BuildIndex(REPAIR_KIND_COM, com_index);
  BuildIndex(REPAIR_KIND_EXE, exe_index);
  // Set even when a section was damaged, so a short or empty index stands and is not rebuilt at
  // each lookup.
  indexed = true;
}

void RepairRead::EnsureIndexes() {
  if (!indexed) BuildIndexes();
}

int RepairRead::LoadRecord(REPAIR_KIND exe, uint32_t offset, repair_struct& out) {
  std::vector<unsigned char> body;
  RepairRecordView v;
  if (!ReadRecord(offset, exe ? RT_EXE_RECORD : RT_COM_RECORD, &body) ||
      !RepairParseRecord(exe, body.data(), body.size(), &v))
    return 0;
  // Everything is gathered in r first: an early return frees its buffers through the destructor
  // and leaves out untouched.
  repair_struct r;
  r.kind = exe;
  r.name = reinterpret_cast<char*>(CopyOut(v.name, v.name_len, 1));
  r.start = CopyOut(v.start, v.start_len, 0);
  r.end = CopyOut(v.end, v.end_len, 0);
  r.entry = CopyOut(v.entry, v.entry_len, 0);
  r.header = exe ? CopyOut(v.header, v.header_len, 0) : nullptr;
  if (!r.name || !r.start || !r.end || !r.entry || (exe && !r.header)) return 0;
  r.size = v.size;
  r.checksum = v.checksum;
  r.date = v.date;
  r.time = v.time;
  r.start_len = v.start_len;
  r.end_len = v.end_len;
  r.entry_len = v.entry_len;
  r.header_len = exe ? v.header_len : 0;
  // Hand the buffers over.
  out.Clear();
  // After Clear, out holds null pointers, so the swaps leave r nothing to free when it goes out of
  // scope.
  std::swap(out.kind, r.kind);
  std::swap(out.name, r.name);
  std::swap(out.start, r.start);
  std::swap(out.end, r.end);
  std::swap(out.entry, r.entry);
  std::swap(out.header, r.header);
  out.size = r.size;
  out.checksum = r.checksum;
  out.date = r.date;
  out.time = r.time;
  out.start_len = r.start_len;
  out.end_len = r.end_len;
  out.entry_len = r.entry_len;
  out.header_len = r.header_len;
  return 1;
}

int RepairRead::LookupByName(REPAIR_KIND exe, const char* name, repair_struct& out) {
  Slice(SLICE_ENGINE);
  if (!valid) return 0;
  EnsureIndexes();
  const RepairSectionIndex& index = exe ? exe_index : com_index;
  long slot = index.First(RepairNameKey(name, 259));
  if (slot < 0) return 0;
  return LoadRecord(exe, index.offset[size_t(slot)], out);
}

int RepairRead::GetCOMDataByName(const char* name, repair_struct& out) {
  return LookupByName(REPAIR_KIND_COM, name, out);
}
int RepairRead::GetEXEDataByName(const char* name, repair_struct& out) {
  return LookupByName(REPAIR_KIND_EXE, name, out);
}

int RepairRead::GetCOMData(File& file, repair_struct& out) {
  char name[260];
  file.PathName(name);
  name[259] = 0;
  return LookupByName(REPAIR_KIND_COM, name, out);
}

int RepairRead::GetEXEData(File& file, repair_struct& out) {
  char name[260];
  file.PathName(name);
  name[259] = 0;
  return LookupByName(REPAIR_KIND_EXE, name, out);
}

int RepairRead::FindSector(unsigned short drive, unsigned short cylinder, unsigned short head,
                           unsigned short sector, uint32_t* offset, std::vector<unsigned char>* body) {
  uint32_t tag;
  uint16_t count;
  if (!ReadHead(sector_offset, &tag, &count) || tag != RT_SECTOR_SECTION) return 0;
  uint32_t at = sector_offset + REPAIR_ITEM_HEAD;
  RepairSectorView v;
  // On a match body still holds the record, so the caller can parse it again for a view of its
  // own.
  while (ReadRecord(at, RT_SECTOR_RECORD, body) && RepairParseSector(body->data(), body->size(), &v)) {
    if (v.drive == drive && v.cylinder == cylinder && v.head == head && v.sector == sector) {
      *offset = at;
      return 1;
    }
    at += REPAIR_ITEM_HEAD + uint32_t(body->size());
  }
  return 0;
}

int RepairRead::RepairSector(unsigned short drive, unsigned short cylinder, unsigned short head,
                             unsigned short sector) {
  Slice(SLICE_ENGINE);
  if (!valid) return 0;
  // rwabs addresses drives by one byte; a larger number must not wrap onto
  // another drive.
  if (drive > 0xFF) return 0;
  uint32_t at;
  std::vector<unsigned char> body;
  RepairSectorView v;
  if (!FindSector(drive, cylinder, head, sector, &at, &body) ||
      !RepairParseSector(body.data(), body.size(), &v))
    return 0;
  // Checked before the write, so a record that disagrees with its stored checksum does not reach
  // the disk.
  if (RepairSectorChecksum(v.data) != v.checksum) return 0;
  unsigned char data[512];
  std::memcpy(data, v.data, sizeof data);
  return rwabs(3, static_cast<unsigned char>(drive), cylinder, head, sector, data) == 0;
}

namespace {

int SameExtension(File& file, const char* want) {
  char ext[4];
  file.FileExtension(ext);
  for (int i = 0;; ++i) {
    // The terminating NUL is compared as well, so "CO" does not match "COM".
    if (Folded(ext[i]) != Folded(want[i])) return 0;
    if (!ext[i]) return 1;
  }
}

}  // namespace

ANAL_RESULT RepairRead::AnalFile(File& file) {
  char scratch[260];
  scratch[0] = 0;
  if (RepairFile(file, scratch, 1)) return ANAL_REPAIRABLE;
  repair_struct rec;
  int found = 0;
  if (SameExtension(file, "EXE"))
    found = GetEXEData(file, rec);
  else if (SameExtension(file, "COM"))
    found = GetCOMData(file, rec);
  if (!found) return ANAL_NOT_REPAIRABLE;
  // The sum is widened because it could wrap in 32 bits: 0xFFFFFFF0 + 32 would become 16.
  if (uint64_t(file.Size()) < uint64_t(rec.size) + 32) return ANAL_NOT_REPAIRABLE;
  // The low five bits of a DOS time count two-second steps and are masked off: 0x6C2A (13:33:20)
  // and 0x6C3D (13:33:58) both give 0x6C20.
  if (file.Date() == rec.date && (file.Time() & ~0x1F) == (rec.time & ~0x1F)) return ANAL_SUSPICIOUS;
  return ANAL_NOT_REPAIRABLE;
}

void RepairRead::CalcBackupFilename(File& file, char* out) {
  char name[260];
  file.PathName(name);
  name[259] = 0;
  // The first dot of the whole path; a path without one gets the number
  // appended.
  const char* dot = std::strchr(name, '.');
  size_t keep = dot ? size_t(dot - name) : std::strlen(name);
  for (unsigned long i = 0;; ++i) {
    char tail[16];
    // The number is padded with spaces to three characters, so X.COM first tries "X.0" followed by
    // two spaces. With a four-character tail, keep may be at most 255, which leaves room for the
    // NUL.
    int n = std::snprintf(tail, sizeof tail, ".%-3lu", i);
    if (n < 0 || keep + size_t(n) >= 260) {
      out[0] = 0;  // no side name fits the path buffer
      return;
    }
    std::memcpy(out, name, keep);
    std::memcpy(out + keep, tail, size_t(n) + 1);
    if (!Exist(out)) return;
  }
}
