// A list of findings kept in a temporary file ("SUM" prefix): texts or sector
// records appended during a verify walk and read back in order afterwards.
// The file has no header: each text is its characters and one zero byte,
// each sector record is 8 bytes (four little-endian 16-bit values). The file
// stays open for the list's life and is never reopened by name (where the
// platform allows, it has no name at all), so no other process can swap it.
// A write, flush or read that fails marks the list `failed`: its findings
// are then incomplete, and the run must not take the list's silence for a
// clean answer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "support/memory.h"

// Longest text a list holds; ReadString's output needs this + 1 bytes.
const unsigned SUMMARY_TEXT_MAX = 1023;
const unsigned SUMMARY_SECTOR_SIZE = 8;
// Room for one passed-over entry's text (a host path, cut to fit).
const unsigned SUMMARY_PASSED_OVER_TEXT = SUMMARY_TEXT_MAX + 1;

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
  // Closes the stream and deletes the temporary file if it still has a name.
  ~SummaryData() override;

  // Appends text and its zero and flushes it. 1 if all bytes were written.
  // A text longer than SUMMARY_TEXT_MAX is stored cut to that length and
  // answers 0 (the list is not failed by that).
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

  char* name;         // the temporary file's name, null when it has none
  std::FILE* work;    // the temporary file, open for reading and writing
  uint32_t position;  // byte position of the next item to read
  uint32_t written;   // bytes appended so far
  int valid;          // nonzero when the temporary file exists
  int failed;         // nonzero once a write, flush or read has failed
};
