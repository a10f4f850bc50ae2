// RepairRead: the verify run's handle on a repair database (format in
// repair/repair_create.h). It validates the header, finds the record of a
// file or a sector, writes a recorded sector back, classifies changed files,
// repairs files (repair/file_repair*.cc) and applies accepted changes
// (repair/repair_update.cc).
//
// Lookups answer as a scan of the section from its start would (the first
// record whose name matches, case ignored, wins), but through an index of
// the COM and EXE sections built once when the database is opened and kept
// up to date by the updates. Every length read from the file is checked: a
// damaged database makes valid 0 or a lookup fail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_stamp.h"
#include "repair/repair_create.h"
#include "support/memory.h"

class File;

// One COM or EXE record in memory. Owns its five buffers (released by the
// destructor); not copyable. Callers make one zeroed and a lookup fills it.
struct repair_struct {
  repair_struct() = default;
  ~repair_struct();
  repair_struct(const repair_struct&) = delete;
  repair_struct& operator=(const repair_struct&) = delete;
  // Releases the buffers and zeroes every field.
  void Clear();

  REPAIR_KIND kind = REPAIR_KIND_COM;
  char* name = nullptr;            // stored path, NUL-terminated
  uint32_t size = 0;               // RT_FILE_SIZE
  uint32_t checksum = 0;           // the repair checksum
  unsigned char* start = nullptr;  // COM: first bytes; EXE: load-module start
  unsigned short start_len = 0;
  unsigned char* entry = nullptr;  // bytes at the entry point
  unsigned short entry_len = 0;
  unsigned char* end = nullptr;  // last bytes of the file
  unsigned short end_len = 0;
  unsigned char* header = nullptr;  // EXE: the first 28 bytes; COM: none
  unsigned short header_len = 0;
  unsigned short date = 0;  // DOS date
  unsigned short time = 0;  // DOS time
};

// One COM or EXE record body (the bytes behind its record head) taken apart
// in place. A body is well formed when its items fill it exactly, it ends
// with the record end item, it has exactly one name item, and its size,
// checksum and date-time items have 4 data bytes. Items of other tags are
// skipped by their length.
struct RepairRecordView {
  const unsigned char* name = nullptr;  // name item data (up to its first NUL)
  uint16_t name_len = 0;
  uint32_t size = 0;
  uint32_t checksum = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  const unsigned char* header = nullptr;
  uint16_t header_len = 0;
  const unsigned char* start = nullptr;
  uint16_t start_len = 0;
  const unsigned char* end = nullptr;
  uint16_t end_len = 0;
  const unsigned char* entry = nullptr;
  uint16_t entry_len = 0;
};
// exe selects the EXE tags. 1 when well formed.
int RepairParseRecord(REPAIR_KIND exe, const unsigned char* body, size_t n, RepairRecordView* out);

// A sector record body: well formed when its items fill it exactly, it ends
// with the record end item, and it has an 8-byte address, a 4-byte checksum
// and data of at least 512 bytes.
struct RepairSectorView {
  uint16_t drive = 0, cylinder = 0, head = 0, sector = 0;
  const unsigned char* data = nullptr;
  uint16_t data_len = 0;
  uint32_t checksum = 0;
};
int RepairParseSector(const unsigned char* body, size_t n, RepairSectorView* out);

// The name as an index key: up to the first NUL, ASCII letters lower-cased.
std::string RepairNameKey(const char* name, size_t max_len);

// The index of one section. Each record has a slot (slots are never reused):
// its file offset and size are kept in flat arrays so that an update can move
// every offset behind it in one cheap pass; names map to their slots in file
// order, so the first slot of a name is the record a section scan finds.
struct RepairSectionIndex {
  static const uint32_t kGone = 0xFFFFFFFFu;                       // offset of a removed record
  std::vector<uint32_t> offset;                                    // per slot: file offset of the record head
  std::vector<uint32_t> size;                                      // per slot: head and body
  std::unordered_map<std::string, std::vector<uint32_t>> by_name;  // key -> slots
  void Clear() {
    offset.clear();
    size.clear();
    by_name.clear();
  }
  // Records not removed.
  uint32_t Live() const {
    uint32_t n = 0;
    for (uint32_t o : offset) n += o != kGone;
    return n;
  }
  // Slot of the first record for a key, or -1.
  long First(const std::string& key) const {
    auto it = by_name.find(key);
    return it == by_name.end() || it->second.empty() ? -1 : long(it->second.front());
  }
};

// Why an update answered 0 (RepairRead::failure).
enum REPAIR_UPDATE_FAILURE {
  RU_FAILED = 0,   // the database could not be read or the copy not written
  RU_NOTHING = 1,  // nothing to change: no record of the name or the sector,
                   // or a program that cannot have one (too short); the
                   // database is as it was
};

// What the repair database can do for a changed file.
enum ANAL_RESULT { ANAL_REPAIRABLE = 0, ANAL_SUSPICIOUS = 1, ANAL_NOT_REPAIRABLE = 2 };

class RepairRead : public MemoryBase {
 public:
  // valid = 0 for a missing file, a wrong signature, a wrong scramble item
  // (tag 0, length 4, method 1) or an RT_INDEX item that is not tag 1 with a
  // length of at least 12. Sets the process-wide seed and key table.
  explicit RepairRead(const char* name);
  ~RepairRead() override;  // closes the database

  // Writes the recorded sector back with rwabs after verifying its stored
  // sector checksum under the key in force; 1 when written, 0 otherwise
  // (nothing written).
  int RepairSector(unsigned short drive, unsigned short cylinder, unsigned short head, unsigned short sector);
  // Loads the first record for the file's path (case ignored) into out.
  // 1 when found and read whole; 0 leaves out as it was.
  int GetCOMData(File& file, repair_struct& out);
  int GetEXEData(File& file, repair_struct& out);
  // The same by path.
  int GetCOMDataByName(const char* name, repair_struct& out);
  int GetEXEDataByName(const char* name, repair_struct& out);
  // ANAL_SUSPICIOUS: not repairable, at least 32 bytes longer than
  // recorded, with the recorded date and time to the minute.
  ANAL_RESULT AnalFile(File& file);
  // A free side name for the file in out (260 bytes): everything from the
  // first '.' of the whole path is replaced by ".%-3d" for the first i that
  // names no existing file. Nothing is created.
  void CalcBackupFilename(File& file, char* out);

  // File repair (repair/file_repair*.cc). 1 on success.
  int RepairFile(File& file, char* side_name, int analyse_only);
  int RepairCOM(File& file, char* side_name, int analyse_only);
  int RepairEXE(File& file, char* side_name, int analyse_only);
  int RepairAppend(File& file, char* side_name, const repair_struct* rec, int analyse_only);
  int RepairStarter(File& file, char* side_name, const repair_struct* rec, int analyse_only);
  int RepairTopsy(File& file, char* side_name, const repair_struct* rec, int analyse_only);
  int RepairEXEInsert(File& file, char* side_name, const repair_struct* rec, int analyse_only);
  // Offset of the first match relative to from, 0 when none (a match at
  // from is also 0); near `to` only the bytes still available are compared.
  unsigned long NearestSynch(unsigned char* window, unsigned long from, unsigned long to,
                             unsigned char* pattern, unsigned long length);

  // Accepted changes (repair/repair_update.cc). Each writes a changed copy
  // beside the database and puts it in place with one atomic replace; a
  // failure leaves the database byte for byte as it was and the reader
  // usable. 1 on success.
  int UpdateNew(File& file);    // by extension: UpdateAnEXE or UpdateACOM, else 0
  int UpdateACOM(File& file);   // adds a record first in the COM section
  int UpdateAnEXE(File& file);  // adds a record first in the EXE section
  // Removes the first record for name (case ignored); a name that is not
  // .COM or .EXE answers 1 and changes nothing.
  int UpdateDeleted(const char* name);
  // Replaces the sector's record with the sector's present content.
  int UpdateSector(unsigned short drive, unsigned short cylinder, unsigned short head, unsigned short sector);

  // 1 when the file at path is still the one work_file reads: the same
  // file, size and time as when it was opened. Every update checks it first
  // and refuses a database another program has replaced meanwhile.
  int OnDiskAsRead();

  // Held updates, for an accept that must change both databases or
  // neither. After BeginHeld (0 when the database is not the one read) each
  // update writes its synced copy beside the database as always, but leaves
  // the database in place: the next update reads that copy, and HeldCopy
  // names the one holding every change so far ("" while there is none),
  // which is not held open.
  // EndHeld(1) is called once the caller has renamed that copy over path;
  // EndHeld(0) deletes it and brings the reader back to the database as it
  // was read.
  int BeginHeld();
  const char* HeldCopy() const { return held; }
  void EndHeld(int kept);

  int valid;
  REPAIR_UPDATE_FAILURE failure;  // of the last update that answered 0
  std::FILE* work_file;           // the database (or its held copy), open for reading
  char path[260];
  uint32_t sector_offset;
  uint32_t exe_offset;
  uint32_t com_offset;
  unsigned short start_size;  // 16: the region sizes of records added by updates
  unsigned short end_size;
  unsigned short entry_size;

 private:
  // Reads n bytes at offset into out, unscrambled; 1 when all arrived.
  int ReadAt(uint32_t offset, void* out, uint32_t n);
  // Reads an item head at offset.
  int ReadHead(uint32_t offset, uint32_t* tag, uint16_t* length);
  // Reads the record at offset: its head's tag must be `tag`; body gets the
  // bytes behind the head. 1 when the whole body was read.
  int ReadRecord(uint32_t offset, uint32_t tag, std::vector<unsigned char>* body);
  // Builds the index of one section: its records up to the first item that
  // is not a well-formed record of the section.
  void BuildIndex(REPAIR_KIND exe, RepairSectionIndex& index);
  int LookupByName(REPAIR_KIND exe, const char* name, repair_struct& out);
  // Loads the record at offset into out (out unchanged on failure).
  int LoadRecord(REPAIR_KIND exe, uint32_t offset, repair_struct& out);
  // Finds the first sector record for the address: *offset gets its head's
  // offset and body its body. 0 when none, or when the scan meets a damaged
  // record first.
  int FindSector(unsigned short drive, unsigned short cylinder, unsigned short head, unsigned short sector,
                 uint32_t* offset, std::vector<unsigned char>* body);
  // Opens work_file on path (or the held copy) again and learns its size;
  // 1 when open.
  int Reopen();
  // Reads the header and sets the offsets; 1 when it is acceptable.
  int ReadHeader();
  // Rebuilds both indexes from the file.
  void BuildIndexes();
  // Builds them at the first lookup or update that needs them: a run that
  // finds no changed program never reads the records.
  void EnsureIndexes();

  // Update machinery (repair/repair_update.cc).
  struct Change;
  // Writes the changed copy beside the database and replaces it; moves the
  // offsets and the index along. 1 when the new database is in place.
  int ApplyChange(const Change& change);
  // UpdateACOM (exe 0) and UpdateAnEXE (exe 1).
  int UpdateRecordAdd(File& file, REPAIR_KIND exe);

  // Puts this database's key table in place if another database's seed has
  // replaced it since (the table is process-wide).
  void UseKey();

  uint32_t file_size;
  FileStamp stamp;       // of work_file when it was opened
  unsigned short seed;   // this database's scramble seed
  bool indexed = false;  // com_index and exe_index are built
  RepairSectionIndex com_index;
  RepairSectionIndex exe_index;

  // Held updates: the copy holding them, and what to go back to.
  struct Saved {
    uint32_t sector_offset = 0, com_offset = 0, exe_offset = 0;
    bool indexed = false;
    RepairSectionIndex com_index, exe_index;
  };
  bool holding = false;
  char held[260] = {0};
  Saved saved;
};
