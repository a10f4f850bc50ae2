// A list of findings kept in a temporary file ("SUM" prefix): texts or sector
// records appended during a verify walk and read back in order afterwards.
// The file has no header: each text is its characters and one zero byte,
// each sector record is 8 bytes (four little-endian 16-bit values). The file
// is open only during one operation.
#pragma once

#include <cstdint>
#include <cstdio>

#include "support/memory.h"

// Longest text a list holds; ReadString's output needs this + 1 bytes.
const unsigned SUMMARY_TEXT_MAX = 1023;
const unsigned SUMMARY_SECTOR_SIZE = 8;

struct SummarySectorStruct {
  unsigned short drive;  // floppies from 0, hard disks from 128
  unsigned short cylinder;
  unsigned short head;
  unsigned short sector;
};

class SummaryData : public MemoryBase {
 public:
  // Creates the empty temporary file; valid is 0 when none could be had.
  SummaryData();
  // Closes the stream if open and deletes the temporary file.
  ~SummaryData() override;

  // Appends text and its zero. 1 if all bytes were written. A text longer
  // than SUMMARY_TEXT_MAX is stored cut to that length and answers 0.
  int AddString(const char* text);
  // Appends one 8-byte record. 1 if it was written.
  int AddSectorStruct(const SummarySectorStruct* s);
  // Rewinds to the first item (appending moves position). Answers 1.
  int GotoFirst();
  // The next text into out (at least SUMMARY_TEXT_MAX + 1 bytes, always
  // terminated). 0 at the end of the list or when the file cannot be read.
  int ReadString(char* out);
  // The next sector record. 0 at the end, on a short record or a failure.
  int ReadSectorStruct(SummarySectorStruct* out);
  // 1 when position >= written.
  int End();

  char* name;          // the temporary file, null when none
  std::FILE* work;     // open only during one operation
  uint32_t position;   // byte position of the next item to read
  uint32_t written;    // bytes appended so far
  int valid;           // nonzero when the temporary file exists
};
