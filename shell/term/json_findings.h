// "/JSON=FILE": a verify run's findings for machines, JSON Lines (one JSON
// object a line, UTF-8, LF line ends), as README describes:
//
//   {"type":"finding","group":"new",...}        one per finding, in the
//   ...                                         report's order
//   {"type":"summary","exit_code":3,...}        always last
//
// Texts are written as JSON strings when their bytes are well-formed UTF-8.
// A text that is not has each offending byte shown as U+FFFD in its field,
// and the exact bytes, in lower-case hex, in a field of the same name with
// "_hex" added; a reader that needs the bytes takes that field when it is
// there.
#pragma once

#include <ctime>
#include <string>
#include <vector>

class HFINGERFILE;

struct JsonFinding {
  int summary_type = 0;  // SUMMARY_TYPE
  std::string dos_path;  // file findings
  bool has_native = false;
  std::string native_path;
  bool is_sector = false;
  unsigned short drive = 0, cylinder = 0, head = 0, sector = 0;
  std::string text;  // the line the report shows
};

struct JsonRun {
  std::time_t started = 0;
  bool verified = false;  // a verify run got as far as its findings
  bool complete = false;  // the run did its whole job (not stopped, refused or failed)
  std::string database;   // the fingerprint database as named
  std::vector<JsonFinding> findings;
  unsigned long files_unchanged = 0, files_changed = 0;
  std::vector<int> sectors_not_checked;  // sector drives the run could not read
};

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(const std::string& bytes);

// The findings of the verify handle, group by group in the report's order.
std::vector<JsonFinding> CollectFindings(HFINGERFILE* h);

// The lines of the file, each ending in '\n'.
std::string FindingLine(const JsonRun& run, const JsonFinding& f);
std::string SummaryLine(const JsonRun& run, int exit_code);

// Writes the findings and the summary to path (a new file beside it first,
// then renamed over it, so a reader never sees half a file and a link
// planted under the name is never followed: platform/output_file.h). 1 on
// success; 0 also when path names a link, a device or another non-file.
int WriteJsonFindings(const char* path, const JsonRun& run, int exit_code);
