// The directory walker shared by the create and the verify run. It walks the
// entries of a ";"-separated directory list depth-first, leaves out ignored
// and excluded directories, hands every file to the run's FileFunction and
// reports it to the progress callback with a percentage and a STATUS.
#pragma once

#include "engine/engine.h"
#include "engine/read_ahead.h"
#include "platform/directory.h"
#include "platform/file.h"

class DirSearch : public MemoryBase {
 public:
  // Copies source (at most 259 characters) and sets the cursor to its start.
  explicit DirSearch(const char* source);
  ~DirSearch() override {}

  // The per-file work; answers result bits (0 for a file not examined).
  // dir is the file's directory without a trailing backslash ("C:" for a
  // root).
  virtual unsigned short FileFunction(const char* dir, File& file, HFINGERFILE* h) = 0;
  // What the reading threads are to do with a file of the walk before
  // FileFunction gets it.
  virtual READ_KIND ReadKindOf(File& file, HFINGERFILE* h) = 0;
  // Whether the reading threads hash every file they read whole (strong
  // digests): their work is then the processor's more than the disk's.
  virtual bool Hashes(HFINGERFILE*) { return false; }
  // An entry the walk cannot check: a name no path can hold (its host path
  // in what) or a directory that was not the one its parent's listing saw
  // (its path). Reported to the callback as STATUS_SKIPPED; the verify walk
  // also lists it.
  virtual void PassOver(const char* what, HFINGERFILE* h);

  // Estimates the bytes to walk, then walks every entry of the list. The
  // walk of each directory ends once the handle's stopped flag is set.
  unsigned short Run(HFINGERFILE* h, FINGER_CALLBACK callback);
  // Walks one directory and everything below it; answers the union of the
  // result bits of its files. depth only travels along.
  unsigned short SearchDir(Directory& dir, HFINGERFILE* h, FINGER_CALLBACK callback, unsigned char depth);

  char list[260];
  char* cursor;
  long double total;  // bytes expected, for the percentage
  long double done;   // sizes of the files met so far
  // While FileFunction runs: what a reading thread found for the file, or
  // null when the walk reads the file itself.
  const ReadJob* prepared;

  // 1 when dirname is on the ignore list or in the exclusion list file.
  int Ignored(const char* dirname);

 private:
  // SearchDir with reading threads: the same work in the same order.
  unsigned short SearchDirAhead(Directory& top, HFINGERFILE* h, FINGER_CALLBACK callback, ReadAhead& ahead);
  // What cannot be checked (PassOver), to the callback as STATUS_SKIPPED.
  void ReportPassedOver(const char* what, HFINGERFILE* h, FINGER_CALLBACK callback);
  // The work of one file once its reading is known (prepared may be null).
  unsigned short VisitFile(const char* dirname, File& file, HFINGERFILE* h, FINGER_CALLBACK callback);
  char path[260];  // the current file's path, handed to the callback
};

// The percentage for done of total bytes: truncated, at most 99, 0 when the
// total is unknown.
unsigned short WalkPercent(long double done, long double total);
// The walk pattern for one list entry: "C:", "C:\" and "C:\*.*" give
// "C:\*.*", "C:\DOS" gives "C:\DOS\*.*". 0 when the entry is empty or the
// pattern does not fit in 260 bytes.
int EntryPattern(const char* entry, char* pattern);
