/*
 * Walks a ";"-separated directory list in two passes: the first adds up the used bytes of the
 * drives named, the second searches each entry depth-first. SearchDir recurses through the
 * listings and gives each file to VisitFile, which calls FileFunction and then the callback, while
 * the result bits are ORed together on the way back up. The percentage comes from done and total,
 * which Run resets before walking, and path holds the text last reported.
 */
#include "engine/dir_search.h"

#include <cctype>
#include <cstring>

#include "config/run_settings.h"
#include "engine/companion_check.h"
#include "engine/debug_log.h"
#include "engine/exclusion_list.h"
#include "engine/result_bits.h"
#include "engine/steady_read.h"
#include "engine/text_compare.h"
#include "fingerprint/summary_data.h"
#include "platform/disk.h"
#include "port/slice.h"
#include "support/ascii_fold.h"

DirSearch::DirSearch(const char* source) : cursor(list), total(0), done(0), prepared(nullptr) {
  // A null source becomes an empty list, for which Run visits nothing. strncpy adds no terminator
  // when it copies all 259 characters, hence the next line.
  std::strncpy(list, source ? source : "", sizeof list - 1);
  list[sizeof list - 1] = 0;
  path[0] = 0;
}

unsigned short WalkPercent(long double done, long double total) {
  if (total <= 0) return 0;
  long double percent = done / total * 100;
  // The total is an estimate from drive usage, so done can pass it: 5000 of 1000 gives 500 and is
  // held at 99.
  if (percent >= 100) return 99;
  return static_cast<unsigned short>(percent);
}

int EntryPattern(const char* entry, char* pattern) {
  std::size_t len = std::strlen(entry);
  if (len == 0) return 0;
  const char* suffix = "\\*.*";
  if (entry[len - 1] == '\\') {
    suffix = "*.*";
  } else if (len >= 4 && std::strcmp(entry + len - 4, "\\*.*") == 0) {
    suffix = "";
  } else if (len == 2 && entry[1] == ':') {
    suffix = "\\*.*";
  }
  // The terminator needs the last byte: 255 characters plus the four of "\*.*" make 259 and fit,
  // 256 make 260 and are refused.
  if (len + std::strlen(suffix) >= 260) return 0;
  std::memcpy(pattern, entry, len);
  std::strcpy(pattern + len, suffix);
  return 1;
}

unsigned long files_changing = 0;
void (*reading_made_for_tests)(File& file) = nullptr;

unsigned short DirSearch::Run(HFINGERFILE* h, FINGER_CALLBACK callback) {
  files_changing = 0;
  // Pass 1: the used bytes of every listed drive, once per entry.
  total = 0;
  for (cursor = list;;) {
    if (*cursor == ';') ++cursor;
    if (*cursor == 0) break;
    int letter = AsciiUpper(static_cast<unsigned char>(*cursor));
    // An entry that names no drive adds nothing to the estimate.
    if (letter >= 'A' && letter <= 'Z') {
      char drive = static_cast<char>(letter - 'A' + 1);
      unsigned long size = DiskSize(drive);
      unsigned long free_bytes = DiskFree(drive);
      // The subtraction is unsigned: without the test, a free figure above the size would wrap to
      // a huge amount.
      if (size > free_bytes) total += size - free_bytes;
    }
    char* next = std::strchr(cursor, ';');
    if (!next) break;
    cursor = next;
  }

  // Pass 2: the walk. With reading threads, they read the files the walk
  // will reach next; the walk takes the files in its own order all the
  // same. Once stopped, the entries left are walked as without them: each
  // ends before its first entry.
  done = 0;
  unsigned short bits = 0;
  const int threads = ReadThreadsFor(list, Hashes(h));
  ReadAhead* ahead = threads > 1 ? new ReadAhead(threads, Hashes(h)) : nullptr;
  if (ahead && ahead->Threads() == 0) {
    delete ahead;
    ahead = nullptr;
  }
  CompanionBeginRun();
  for (cursor = list;;) {
    // The cursor was left on the separator. In "C:;;D:" the second ";" is then found as its own
    // end, so len is 0, EntryPattern refuses the empty entry and the walk goes on to "D:".
    if (*cursor == ';') ++cursor;
    if (*cursor == 0) break;
    char* next = std::strchr(cursor, ';');
    std::size_t len = next ? static_cast<std::size_t>(next - cursor) : std::strlen(cursor);
    char entry[260];
    // Fits without a check, because the constructor keeps the list to 259 characters.
    std::memcpy(entry, cursor, len);
    entry[len] = 0;
    char pattern[260];
    if (EntryPattern(entry, pattern)) {
      W32Directory* dir = new (MEMORY_FAR) W32Directory(pattern);
      if (dir) {
        bits |= ahead && !h->stopped ? SearchDirAhead(*dir, h, callback, *ahead)
                                     : SearchDir(*dir, h, callback, 0);
        delete dir;
      }
    }
    if (!next) break;
    cursor = next;
  }
  CompanionEndRun();
  delete ahead;
  return bits;
}

int DirSearch::Ignored(const char* dirname) {
  const char* entry = directories_to_ignore;
  while (*entry) {
    const char* end = std::strchr(entry, ';');
    std::size_t len = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
    // Lengths must agree, so "C:\DOS" on the list does not match "C:\DOSAPPS"; case is
    // disregarded.
    if (len == std::strlen(dirname) && len > 0 && EqualNoCaseN(entry, dirname, len)) return 1;
    if (!end) break;
    entry = end + 1;
  }
  return exclude_filename[0] != 0 && ExcludedByListFile(exclude_filename, dirname);
}

void DirSearch::PassOver(const char*, HFINGERFILE*) {}

unsigned short DirSearch::SearchDir(Directory& dir, HFINGERFILE* h, FINGER_CALLBACK callback,
                                    unsigned char depth) {
  Slice(SLICE_ENGINE);
  char dirname[260];
  dir.Name(dirname);
  // Leaving before First keeps the whole subtree out, and CompanionLeaveDirectory is not called
  // for it.
  if (Ignored(dirname)) return 0;

  unsigned short bits = 0;
  dir.First();
  if (dir.PassedOver()) ReportPassedOver(dirname, h, callback);
  for (; !dir.End() && !h->stopped; dir.Next()) {
    if (dir.CurrentIs() == DIRECTORY_UNNAMED) {
      char native[SUMMARY_PASSED_OVER_TEXT];
      dir.CurrentUnnamed(native, sizeof native);
      ReportPassedOver(native, h, callback);
      continue;
    }
    if (dir.CurrentIs() == 0) {
      File* file = dir.CurrentFile();
      if (file) bits |= VisitFile(dirname, *file, h, callback);
    } else {
      Directory* sub = dir.CurrentDirectory();
      if (sub) bits |= SearchDir(*sub, h, callback, static_cast<unsigned char>(depth + 1));
    }
  }
  // Also reached after a stop, so each directory entered is left, innermost first, as the
  // recursion returns.
  CompanionLeaveDirectory(dirname);
  return bits;
}

void DirSearch::ReportPassedOver(const char* what, HFINGERFILE* h, FINGER_CALLBACK callback) {
  // The callback gets a 260-byte buffer it may shorten: the start of the path.
  std::strncpy(path, what, sizeof path - 1);
  path[sizeof path - 1] = 0;
  // Gets the full text, whereas path may have been cut to 259 characters.
  PassOver(what, h);
  if (callback) callback(WalkPercent(done, total), path, STATUS_SKIPPED, h);
}

unsigned short DirSearch::VisitFile(const char* dirname, File& file, HFINGERFILE* h,
                                    FINGER_CALLBACK callback) {
  file.PathName(path);
  if (debug_flag) DDebug(path);
  const unsigned short file_bits = FileFunction(dirname, file, h);
  // Added before the callback and whatever FileFunction answered, so the percentage counts this
  // file even when it was not examined.
  done += file.Size();
  if (callback) callback(WalkPercent(done, total), path, StatusOfBits(file_bits), h);
  return file_bits;
}
