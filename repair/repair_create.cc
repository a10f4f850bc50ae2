/*
 * Builds a repair database from the bytes a later repair needs to find again in a changed COM or
 * EXE file, and from whole sectors. Each Add call packs its data into a tagged record and appends
 * it to one of three temporary streams, one per section. Finish, or the destructor in its place,
 * joins the streams behind a plain header and an index in a file beside the final name, then
 * renames that file. The shared flag valid gates all of this: a failed append or the start of
 * assembly clears it, and no record is accepted after that.
 */
#include "repair/repair_create.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "config/flags.h"
#include "fingerprint/signature.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "port/slice.h"
#include "repair/scramble.h"
#include "support/ascii_fold.h"
#include "support/byte_reader.h"

// The text fills all 32 bytes and leaves no terminating zero, so it has to be copied and compared
// by length, not as a C string.
const unsigned char RepairSignature[32] = {'S', 'e', 'n', 't', 'r', 'i', 'n', 'e', ' ', 'I', 'I',
                                           ' ', '-', ' ', 'R', 'e', 'p', 'a', 'i', 'r', ' ', 'd',
                                           'a', 't', 'a', 'b', 'a', 's', 'e', '.', ' ', 0x1A};

// Rounds the header size, given in 16-byte paragraphs, up to a multiple of 512 bytes. 2 paragraphs
// give (0 + 1) * 512 = 512, 32 give 32 * 16 = 512 and 33 give 1024.
uint16_t RepairLoadModuleStart(uint16_t header_paragraphs) {
  uint32_t p = header_paragraphs;
  uint32_t h = (p % 32 == 0) ? p * 16 : (p / 32 + 1) * 512;
  return uint16_t(h);
}

namespace {

// Each item opens with six bytes, a 32-bit tag and a 16-bit length, and the length does not count
// these six.
void PutHead(std::string& out, uint32_t tag, uint16_t length) {
  AppendU32(out, tag);
  AppendU16(out, length);
}

void PutItem(std::string& out, uint32_t tag, const unsigned char* data, uint16_t length) {
  PutHead(out, tag, length);
  out.append(reinterpret_cast<const char*>(data), length);
}

// Reads up to n bytes at pos; answers the count (0 when the seek is refused).
unsigned long ReadAt(File& file, unsigned long pos, unsigned char* buf, unsigned long n) {
  if (n == 0 || !file.SeekStart(pos)) return 0;
  return file.Read(buf, n);
}

// The end region: exactly end_size bytes ending at the end of the file.
int ReadEnd(File& file, unsigned short end_size, std::string* end) {
  unsigned long size = file.Size();
  // A file shorter than the region fails here, which also keeps size - end_size from wrapping
  // below zero.
  if (size < end_size) return 0;
  end->assign(end_size, '\0');
  // An end region of size zero is valid and empty; returning now avoids a read of no bytes.
  if (end_size == 0) return 1;
  unsigned char* p = reinterpret_cast<unsigned char*>(&(*end)[0]);
  // Unlike ReadUpTo, a short read is a failure, because the region must reach exactly to the end
  // of the file.
  return ReadAt(file, size - end_size, p, end_size) == end_size;
}

// Reads up to n bytes at pos into s (shorter at the end of the file).
void ReadUpTo(File& file, unsigned long pos, unsigned short n, std::string* s) {
  s->assign(n, '\0');
  unsigned long got = n ? ReadAt(file, pos, reinterpret_cast<unsigned char*>(&(*s)[0]), n) : 0;
  // Cutting the string to the bytes really read keeps the zero padding out of the record.
  s->resize(got);
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Assembles a record from its parts; 0 when the body does not fit 16 bits.
int PutRecord(REPAIR_KIND exe, const char* name, unsigned long size, unsigned long checksum,
              unsigned short date, unsigned short time, const std::string& header, const std::string& start,
              const std::string& end, const std::string& entry, std::string* out) {
  // The terminating zero of the name is stored and counted too.
  uint32_t n = uint32_t(std::strlen(name)) + 1;
  // The body length goes out in the record head before the items, so any item added below must be
  // counted here as well. The EXE header is missing from the sum because its length is fixed:
  // RepairCollectEXE passes exactly REPAIR_EXE_HEADER bytes.
  uint32_t body = n + uint32_t(start.size()) + uint32_t(end.size()) + uint32_t(entry.size()) +
                  (exe ? REPAIR_EXE_FIXED : REPAIR_COM_FIXED);
  if (body > 0xFFFF) return 0;
  out->clear();
  out->reserve(body + 6);
  PutHead(*out, exe ? RT_EXE_RECORD : RT_COM_RECORD, uint16_t(body));
  PutItem(*out, exe ? RT_EXE_NAME : RT_COM_NAME, reinterpret_cast<const unsigned char*>(name), uint16_t(n));
  PutHead(*out, RT_FILE_SIZE, 4);
  AppendU32(*out, uint32_t(size));
  PutHead(*out, RT_CHECKSUM, 4);
  AppendU32(*out, uint32_t(checksum));
  PutHead(*out, RT_DATE_TIME, 4);
  AppendU16(*out, date);
  AppendU16(*out, time);
  if (exe) PutItem(*out, RT_EXE_HEADER, Bytes(header), uint16_t(header.size()));
  PutItem(*out, exe ? RT_EXE_START : RT_COM_START, Bytes(start), uint16_t(start.size()));
  PutItem(*out, exe ? RT_EXE_END : RT_COM_END, Bytes(end), uint16_t(end.size()));
  PutItem(*out, exe ? RT_EXE_ENTRY : RT_COM_ENTRY, Bytes(entry), uint16_t(entry.size()));
  PutHead(*out, exe ? RT_EXE_RECORD_END : RT_COM_RECORD_END, 0);
  return 1;
}

}  // namespace

// Reads the regions of a COM file and packs them into one record. A file shorter than start_size
// just gives a shorter start, but one shorter than end_size gives no record. The checksum is the
// caller's and is stored as given.
int RepairCollectCOM(File& file, unsigned long checksum, const RepairRegionSizes& sizes, std::string* out) {
  char name[260];
  file.PathName(name);
  if (!file.OpenRead()) return 0;
  std::string start, end, entry;
  ReadUpTo(file, 0, sizes.start_size, &start);
  if (!ReadEnd(file, sizes.end_size, &end)) {
    file.Close();
    return 0;
  }
  // A COM program that starts with a near jump: keep the bytes at its target.
  unsigned char word[2];
  if (!start.empty() && Bytes(start)[0] == 0xE9 && ReadAt(file, 1, word, 2) == 2) {
    // The displacement of a near jump counts from the next instruction, at offset 3: the bytes E9
    // FD 01 give 0x1FD + 3 = 0x200. The 16-bit sum wraps, so backward jumps work too: 0xFFFE gives
    // offset 1.
    uint16_t target = uint16_t(DecodeU16(word) + 3);
    // If the target lies beyond the end of the file, the entry region stays empty and the record
    // is still made.
    ReadUpTo(file, target, sizes.entry_size, &entry);
  }
  unsigned short date = file.Date();
  unsigned short time = file.Time();
  unsigned long size = file.Size();
  file.Close();
  return PutRecord(REPAIR_KIND_COM, name, size, checksum, date, time, std::string(), start, end, entry, out);
}

// Works like RepairCollectCOM but is stricter: the header and the start region must both be
// complete. The start is taken at the load module, not at offset 0, so the header is stored
// separately.
int RepairCollectEXE(File& file, unsigned long checksum, const RepairRegionSizes& sizes, std::string* out) {
  char name[260];
  file.PathName(name);
  if (!file.OpenRead()) return 0;
  std::string header, start, end, entry;
  ReadUpTo(file, 0, REPAIR_EXE_HEADER, &header);
  int ok = header.size() == REPAIR_EXE_HEADER;
  uint16_t h = 0;
  if (ok) {
    // Offset 8 of an EXE header holds the header size in paragraphs; it may only be decoded once
    // the full header is known to have been read.
    h = RepairLoadModuleStart(DecodeU16(Bytes(header) + 8));
    ReadUpTo(file, h, sizes.start_size, &start);
    ok = start.size() == sizes.start_size;
  }
  if (ok) ok = ReadEnd(file, sizes.end_size, &end);
  if (ok) {
    uint16_t ip = DecodeU16(Bytes(header) + 20);
    uint16_t cs = DecodeU16(Bytes(header) + 22);
    // The entry point is relative to the load module, so its file offset is cs * 16 + ip + h, kept
    // to 16 bits. With cs 0, ip 0x40 and h 512 it is 576.
    ReadUpTo(file, uint16_t(cs * 16 + ip + h), sizes.entry_size, &entry);
  }
  unsigned short date = file.Date();
  unsigned short time = file.Time();
  unsigned long size = file.Size();
  file.Close();
  // Tested only after Close, so a failed collection does not leave the file open.
  if (!ok) return 0;
  return PutRecord(REPAIR_KIND_EXE, name, size, checksum, date, time, header, start, end, entry, out);
}

// Runs the shared signature code over 512 bytes, which data must provide. Only the signature mode
// is put back afterwards; Buffer, crc and PassIndex keep what this calculation left in them.
unsigned long RepairSectorChecksum(const unsigned char* data) {
  int32_t saved_mode = flags.signature_mode;
  std::memcpy(Buffer, data, 512);
  crc = 0;
  PassIndex = 0;
  flags.signature_mode = SIGN_CHECKSUM;
  MakeCRC(512, 1);
  flags.signature_mode = saved_mode;
  return crc;
}

RepairCreate::RepairCreate(const char* path, int replace_existing)
    : valid(0),
      work_file(nullptr),
      final_name(nullptr),
      assembled(nullptr),
      replace(replace_existing),
      assembled_ok(0),
      exe_temp_name(nullptr),
      com_temp_name(nullptr),
      sector_temp_name(nullptr),
      sector_count(0),
      com_count(0),
      exe_count(0),
      start_size(16),
      end_size(16),
      entry_size(16),
      exe_out(nullptr),
      com_out(nullptr),
      sector_out(nullptr),
      sector_bytes(0),
      com_bytes(0),
      exe_bytes(0) {
  // Seeds the generator from which Assemble draws the scramble seed.
  std::srand(unsigned(std::time(nullptr)));
  size_t n = std::strlen(path);
  // The name buffers here hold 260 bytes including the zero, so a longer path leaves the object
  // invalid.
  if (n >= 260) return;
  final_name = static_cast<char*>(OrvelLocalMalloc(unsigned(n + 1)));
  if (!final_name) return;
  std::memcpy(final_name, path, n + 1);
  if (!replace && Exist(final_name)) return;
  // The file the database is assembled in proves the place can be written.
  char beside[260];
  if (!CreateTempFileBeside(final_name, "REP", beside)) return;
  assembled = static_cast<char*>(OrvelLocalMalloc(unsigned(std::strlen(beside) + 1)));
  if (!assembled) {
    // Without a stored name Discard could not find this file later, so it is removed now.
    PlatformRemove(beside);
    return;
  }
  std::strcpy(assembled, beside);
  // Set before the streams are made, since CreateTempFile can only clear it. If one fails, Discard
  // still removes those already created.
  valid = 1;
  if (!CreateTempFile(&exe_temp_name, &exe_out) || !CreateTempFile(&com_temp_name, &com_out) ||
      !CreateTempFile(&sector_temp_name, &sector_out))
    valid = 0;
}

RepairCreate::~RepairCreate() {
  // Writes the database if the owner never called Finish. After a Finish both flags are zero, so
  // it is not done twice.
  if (valid || assembled_ok) Finish();
  Discard();
  OrvelLocalFree(final_name);
}

int RepairCreate::CreateTempFile(char** name, std::FILE** out) {
  Slice(SLICE_ENGINE);
  char buf[260];
  *out = CreateTempStream("REP", buf);
  if (!*out) {
    valid = 0;
    return 0;
  }
  if (!buf[0]) return 1;  // no name: nothing to remove later
  size_t n = std::strlen(buf) + 1;
  *name = static_cast<char*>(OrvelLocalMalloc(unsigned(n)));
  if (!*name) {
    // Closed first: an open file cannot be removed on Windows.
    PlatformFclose(*out);
    *out = nullptr;
    PlatformRemove(buf);
    valid = 0;
    return 0;
  }
  std::memcpy(*name, buf, n);
  return 1;
}

int RepairCreate::FlushTemps() {
  int ok = 1;
  // The flush stands before ok in the condition, so a failure of one stream does not keep the
  // others from being flushed.
  for (std::FILE* f : {exe_out, com_out, sector_out})
    ok = f && PlatformFflush(f) && ok;  // read back and deleted: never kept
  return ok;
}

void RepairCreate::CloseTemps() {
  for (std::FILE** f : {&exe_out, &com_out, &sector_out}) {
    if (*f) PlatformFclose(*f);
    *f = nullptr;
  }
}

int RepairCreate::AppendRecord(std::FILE* out, const unsigned char* data, uint32_t n,
                               uint32_t* section_bytes) {
  // Written as a subtraction because the sum itself could wrap. With 0xFFFFFFF0 bytes in the
  // section, a record of 15 bytes still fits and one of 16 is refused.
  if (n > 0xFFFFFFFFu - *section_bytes) {
    valid = 0;
    return 0;
  }
  // A write the buffer took may still fail when it reaches the disk; the
  // flush and close in Finish catch that and fail the database.
  if (PlatformFwrite(data, 1, n, out) != n) {
    // Part of the record may have reached the file; it can no longer be
    // assembled into a database that is sound.
    valid = 0;
    return 0;
  }
  *section_bytes += n;
  return 1;
}

int RepairCreate::AddFile(File& file, unsigned long checksum) {
  Slice(SLICE_ENGINE);
  char ext[4];
  file.FileExtension(ext);
  // Compares without case by raising only the file's extension, so want must be given in upper
  // case.
  auto is = [&](const char* want) {
    for (int i = 0; i < 4; ++i) {
      char a = ext[i], b = want[i];
      a = char(AsciiUpper(static_cast<unsigned char>(a)));
      if (a != b) return false;
      if (!a) return true;
    }
    return true;
  };
  if (is("EXE")) {
    ++exe_count;
    return AddEXE(file, checksum);
  }
  if (is("COM")) {
    ++com_count;
    return AddCOM(file, checksum);
  }
  return 0;
}

int RepairCreate::AddCOM(File& file, unsigned long checksum) {
  if (!valid) return 0;
  std::string record;
  // A file that cannot be collected is merely left out and the database stays valid; only a failed
  // append spoils it.
  if (!RepairCollectCOM(file, checksum, {start_size, end_size, entry_size}, &record)) return 0;
  return AppendRecord(com_out, Bytes(record), uint32_t(record.size()), &com_bytes);
}

int RepairCreate::AddEXE(File& file, unsigned long checksum) {
  if (!valid) return 0;
  std::string record;
  if (!RepairCollectEXE(file, checksum, {start_size, end_size, entry_size}, &record)) return 0;
  return AppendRecord(exe_out, Bytes(record), uint32_t(record.size()), &exe_bytes);
}

int RepairCreate::AddSector(unsigned short drive, unsigned short cylinder, unsigned short head,
                            unsigned short sector, unsigned char* data, unsigned long checksum) {
  Slice(SLICE_ENGINE);
  if (!valid) return 0;
  std::string record;
  PutHead(record, RT_SECTOR_RECORD, REPAIR_SECTOR_BODY);
  PutHead(record, RT_SECTOR_ADDRESS, 8);
  AppendU16(record, drive);
  AppendU16(record, cylinder);
  AppendU16(record, head);
  AppendU16(record, sector);
  PutItem(record, RT_SECTOR_DATA, data, REPAIR_SECTOR_DATA);
  PutHead(record, RT_CHECKSUM, 4);
  AppendU32(record, uint32_t(checksum));
  PutHead(record, RT_SECTOR_RECORD_END, 0);
  if (!AppendRecord(sector_out, Bytes(record), uint32_t(record.size()), &sector_bytes)) return 0;
  // Counted only once the record is in the stream, so the count matches the records present.
  ++sector_count;
  return 1;
}

// Copies a temporary stream from its beginning and demands exactly the expected length, since the
// section offsets in the index were computed from it.
int RepairCreate::FileAppend(std::FILE* out, std::FILE* in, uint32_t expected) {
  Slice(SLICE_ENGINE);
  if (!in || std::fseek(in, 0, SEEK_SET) != 0) return 0;
  unsigned char block[1024];
  uint64_t copied = 0;
  int ok = 1;
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, in);
    if (n == 0) break;
    copied += n;
    if (copied > expected || MY_fwrite(block, 1, unsigned(n), out) != n) {
      ok = 0;
      break;
    }
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(in)) ok = 0;
  return ok && copied == expected;
}

namespace {

int WriteHead(std::FILE* out, uint32_t tag, uint16_t length) {
  unsigned char b[6];
  EncodeU32(b, tag);
  EncodeU16(b + 4, length);
  return MY_fwrite(b, 1, 6, out) == 6;
}

}  // namespace

int RepairCreate::Finish() {
  if (assembled_ok) return PutInPlace();
  if (!Assemble()) {
    Discard();
    return 0;
  }
  return PutInPlace();
}

int RepairCreate::PutInPlace() {
  if (!assembled_ok) return 0;
  // Cleared first, so a second call cannot move the file again.
  assembled_ok = 0;
  // Without replace an existing file is never overwritten.
  int ok = replace ? PlatformReplace(assembled, final_name) : PlatformRename(assembled, final_name);
  if (ok) {
    OrvelLocalFree(assembled);
    // The file now bears the final name; dropping the old one keeps Discard from trying to delete
    // it.
    assembled = nullptr;
  }
  Discard();
  return ok;
}

void RepairCreate::Discard() {
  valid = 0;
  assembled_ok = 0;
  CloseTemps();
  for (char** name : {&exe_temp_name, &com_temp_name, &sector_temp_name, &assembled}) {
    if (*name) {
      PlatformRemove(*name);
      OrvelLocalFree(*name);
      *name = nullptr;
    }
  }
}

int RepairCreate::Assemble() {
  if (!valid || !assembled) return 0;
  // From here on records are refused and a second assembly fails, whether or not this one
  // succeeds.
  valid = 0;
  // Every record must be written out before the assembly reads the files back.
  if (!FlushTemps()) return 0;
  // The sections follow the header in the order sector, COM, EXE, each adding its bytes plus one
  // overhead. The sums are 64-bit so that a total too large for the 32-bit index is noticed, not
  // wrapped.
  uint64_t com_offset = uint64_t(REPAIR_HEADER_SIZE) + sector_bytes + REPAIR_SECTION_OVERHEAD;
  uint64_t exe_offset = com_offset + com_bytes + REPAIR_SECTION_OVERHEAD;
  if (exe_offset + exe_bytes + REPAIR_SECTION_OVERHEAD > 0xFFFFFFFFu) return 0;

  work_file = PlatformFopen(assembled, "wb");
  if (!work_file) return 0;

  // The plain part: signature and the scramble item with a fresh seed.
  unsigned short seed = uint16_t((std::rand() & 0xFF) | ((std::rand() & 0xFF) << 8));
  unsigned char plain[REPAIR_PLAIN_SIZE];
  std::memcpy(plain, RepairSignature, 32);
  EncodeU32(plain + 32, RT_SCRAMBLE);
  EncodeU16(plain + 36, 4);
  EncodeU16(plain + 38, seed);
  EncodeU16(plain + 40, 1);
  // The seed must be set before InitDecr and before the first MY_fwrite. The plain part bypasses
  // MY_fwrite, so a reader can get the seed from it.
  encryption_checksum = seed;
  InitDecr();
  int ok = PlatformFwrite(plain, 1, sizeof plain, work_file) == sizeof plain;

  unsigned char index[12];
  EncodeU32(index, REPAIR_HEADER_SIZE);
  EncodeU32(index + 4, uint32_t(com_offset));
  EncodeU32(index + 8, uint32_t(exe_offset));
  // Once ok is 0 the remaining writes are skipped, and Finish then discards the partial file.
  ok = ok && WriteHead(work_file, RT_INDEX, 12) && MY_fwrite(index, 1, 12, work_file) == 12;

  // In a section head the 16-bit field carries a record count, not a length in bytes.
  ok = ok && WriteHead(work_file, RT_SECTOR_SECTION, RepairStoredCount(sector_count)) &&
       FileAppend(work_file, sector_out, sector_bytes) && WriteHead(work_file, RT_SECTOR_SECTION_END, 0);
  ok = ok && WriteHead(work_file, RT_COM_SECTION, RepairStoredCount(com_count)) &&
       FileAppend(work_file, com_out, com_bytes) && WriteHead(work_file, RT_COM_SECTION_END, 0);
  ok = ok && WriteHead(work_file, RT_EXE_SECTION, RepairStoredCount(exe_count)) &&
       FileAppend(work_file, exe_out, exe_bytes) && WriteHead(work_file, RT_EXE_SECTION_END, 0);

  ok = ok && PlatformFsync(work_file);
  // PlatformFclose comes first in the condition so the file is closed even after a failed write.
  ok = PlatformFclose(work_file) && ok;
  work_file = nullptr;
  // Only a complete, flushed database may take the name.
  assembled_ok = ok;
  return ok;
}
