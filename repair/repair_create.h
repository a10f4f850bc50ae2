// The repair database: its file format, and RepairCreate, the writer that
// builds one during a create run.
//
// Format (little-endian, unsigned). A 60-byte header, then three sections in
// the order sector, COM, EXE. Bytes 0..41 are plain, everything from offset
// 42 on is scrambled by offset (repair/scramble.h).
//   0  32  signature RepairSignature (31 characters and 0x1A)
//   32  4  tag RT_SCRAMBLE, 36 2 length 4, 38 2 seed, 40 2 scramble method 1
//   42  4  tag RT_INDEX, 46 2 length 12 (readers accept more),
//   48  4  sector_offset (60), 52 4 com_offset, 56 4 exe_offset
// Items: 4-byte tag, 2-byte length word, then `length` data bytes for data
// items. A section header's length word is the section count, a record
// header's the size of the record body behind it (record end included);
// section-end and record-end items have length 0.
//   sector record: RECORD(2084) ADDRESS(8) DATA(2048) CHECKSUM(4) RECORD_END
//   COM record:    RECORD(L) NAME(n) FILE_SIZE(4) CHECKSUM(4) DATE_TIME(4)
//                  START(s) END(e) ENTRY(j) RECORD_END,  L = n+s+e+j+60
//   EXE record:    RECORD(L) NAME(n) FILE_SIZE CHECKSUM DATE_TIME HEADER(28)
//                  START(s) END(e) ENTRY(j) RECORD_END,  L = n+s+e+j+94
// n is the path length + 1 (the NUL is stored). An empty section is 12 bytes,
// an empty database 96.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/memory.h"

class File;

// The two kinds of program a repair record keeps.
enum REPAIR_KIND { REPAIR_KIND_COM = 0, REPAIR_KIND_EXE = 1 };

enum REPAIR_TAG : uint32_t {
  RT_SCRAMBLE = 0,
  RT_INDEX = 1,
  RT_EXE_SECTION = 2,
  RT_EXE_SECTION_END = 3,
  RT_EXE_RECORD = 4,
  RT_EXE_NAME = 5,
  RT_EXE_HEADER = 6,
  RT_EXE_START = 7,
  RT_EXE_END = 8,
  RT_EXE_ENTRY = 9,
  RT_EXE_RECORD_END = 10,
  RT_COM_SECTION = 11,
  RT_COM_SECTION_END = 12,
  RT_COM_RECORD = 13,
  RT_COM_NAME = 14,
  RT_COM_START = 15,
  RT_COM_END = 16,
  RT_COM_ENTRY = 17,
  RT_COM_RECORD_END = 18,
  RT_FILE_SIZE = 19,
  RT_SECTOR_SECTION = 20,
  RT_SECTOR_SECTION_END = 21,
  RT_SECTOR_RECORD = 22,
  RT_SECTOR_ADDRESS = 23,
  RT_SECTOR_DATA = 24,
  RT_SECTOR_RECORD_END = 25,
  RT_CHECKSUM = 26,
  RT_DATE_TIME = 27,
};

// The 32 signature bytes: 31 characters ending in a blank, then 0x1A.
extern const unsigned char RepairSignature[32];

const unsigned REPAIR_ITEM_HEAD = 6;          // tag and length word
const unsigned REPAIR_PLAIN_SIZE = 42;        // bytes stored unscrambled
const unsigned REPAIR_HEADER_SIZE = 60;       // header incl. the RT_INDEX item
const unsigned REPAIR_SECTION_OVERHEAD = 12;  // section header and end item
const unsigned REPAIR_SECTOR_DATA = 2048;     // stored sector buffer
const unsigned REPAIR_SECTOR_BODY = 2084;     // sector record body
const unsigned REPAIR_SECTOR_RECORD = REPAIR_ITEM_HEAD + REPAIR_SECTOR_BODY;
const unsigned REPAIR_EXE_HEADER = 28;  // stored EXE header bytes
const unsigned REPAIR_COM_FIXED = 60;   // COM body without n, s, e, j
const unsigned REPAIR_EXE_FIXED = 94;   // EXE body without n, s, e, j

// The load-module start of an EXE file from its header-size word
// (paragraphs): rounded up to a multiple of 512 bytes, 16-bit.
uint16_t RepairLoadModuleStart(uint16_t header_paragraphs);

// A section's stored count is 16-bit: a section of 65535 records or more
// stores 65535 and still holds every record (readers walk the records, not
// the count).
inline uint16_t RepairStoredCount(uint32_t records) {
  return records > 0xFFFFu ? uint16_t(0xFFFF) : uint16_t(records);
}
// The stored count after one record was added (delta 1) or removed (-1).
// A saturated count stays so while the section has 65535 records or more:
// live is the number of records before a removal.
inline uint16_t RepairSavedCount(uint16_t stored, int delta, uint32_t live) {
  if (delta > 0) return stored == 0xFFFF ? stored : uint16_t(stored + 1);
  if (stored == 0xFFFF) return RepairStoredCount(live > 0 ? live - 1 : 0);
  return stored ? uint16_t(stored - 1) : 0;
}

// The sector checksum: the mode-2 signature of the first 512 bytes of a
// sector buffer, from zero with the key position at 0. Leaves the mode as
// it was.
unsigned long RepairSectorChecksum(const unsigned char* data);

// The region sizes a record is collected with.
struct RepairRegionSizes {
  unsigned short start_size;
  unsigned short end_size;
  unsigned short entry_size;
};

// Collects a complete COM (EXE) record of the file, head included, as it is
// stored unscrambled, into out: opens the file, reads its regions, date and
// time, and closes it again. 0 when the file cannot be opened, is too short
// for its end region (EXE: its 28-byte header, its start region), or the
// record body would not fit its 16-bit length word.
int RepairCollectCOM(File& file, unsigned long checksum, const RepairRegionSizes& sizes, std::string* out);
int RepairCollectEXE(File& file, unsigned long checksum, const RepairRegionSizes& sizes, std::string* out);

// Writes a repair database during a create run. Records are collected
// unscrambled in three exclusive "REP" temporary files, one per section,
// each kept open for appending (buffered) for the writer's lifetime. The
// database is assembled in a "REP" file beside its target, made at
// construction (so a place that cannot be written fails before any work),
// and put in place only when it is complete; nothing stands at the target
// before that.
class RepairCreate : public MemoryBase {
 public:
  // valid = 0 when the path already exists (unless replace is given) or
  // cannot be written, or a temporary file cannot be made. With replace an
  // existing database stays as it is until PutInPlace replaces it.
  explicit RepairCreate(const char* path, int replace = 0);
  // Calls Finish when valid and not finished; removes the temporary files.
  ~RepairCreate() override;

  // Keeps COM and EXE files (extension compared without case), counting
  // every one offered. 1 when a record was written.
  int AddFile(File& file, unsigned long checksum);
  int AddCOM(File& file, unsigned long checksum);
  int AddEXE(File& file, unsigned long checksum);
  // data: the 2048-byte sector buffer; checksum: its sector checksum.
  int AddSector(unsigned short drive, unsigned short cylinder, unsigned short head, unsigned short sector,
                unsigned char* data, unsigned long checksum);

  // Makes an empty exclusive "REP" temporary file, open in *out; it lives by
  // that stream, and *name (allocated here) holds its name only where the
  // platform keeps one. 1 on success; 0 sets valid = 0.
  int CreateTempFile(char** name, std::FILE** out);
  // Copies the temporary stream `in` from its start to `out` through the
  // scrambler; 1 when exactly `expected` bytes were copied and written.
  int FileAppend(std::FILE* out, std::FILE* in, uint32_t expected);

  // Writes the whole database beside its target, durable; 1 on success.
  // Afterwards the writer takes no more records.
  int Assemble();
  // After Assemble: puts the database at its target (over the old one only
  // with replace); 1 on success, 0 leaves the target as it was.
  int PutInPlace();
  // Gives the database up: nothing of it is left on disk.
  void Discard();
  // Assemble and PutInPlace. 1 when the database is in place; 0 leaves
  // nothing of it. Afterwards the writer is no longer valid.
  int Finish();

  int valid;
  std::FILE* work_file;  // the stream open at the moment, else null
  char* final_name;
  char* assembled;  // the file the database is written in, beside final_name
  int replace;
  int assembled_ok;  // Assemble succeeded, PutInPlace not yet done
  char* exe_temp_name;
  char* com_temp_name;
  char* sector_temp_name;
  uint32_t sector_count;  // records offered; stored held at 65535
  uint32_t com_count;
  uint32_t exe_count;
  unsigned short start_size;
  unsigned short end_size;
  unsigned short entry_size;

 private:
  // Appends one complete record to a temporary file's stream; a failed
  // write makes the writer invalid, since the file may now hold a partial
  // record.
  int AppendRecord(std::FILE* out, const unsigned char* data, uint32_t n, uint32_t* section_bytes);
  // Flushes the three streams; 1 when all of them succeed.
  int FlushTemps();
  // Closes them.
  void CloseTemps();
  std::FILE* exe_out;
  std::FILE* com_out;
  std::FILE* sector_out;
  uint32_t sector_bytes;
  uint32_t com_bytes;
  uint32_t exe_bytes;
};
