// Files written for the user under a name the user gives (the report file,
// the findings for machines). Such a name may lie in a directory others can
// write, where a symbolic link planted under it would lead a write by name
// to some other file. So the output is made under a fresh name beside the
// target, exclusively (never following a link), and renamed over the target
// once complete: a reader sees the old file or the whole new one, and the
// rename replaces whatever entry stands there instead of writing through it.
// A target that is not a regular file (a link, a device, a directory, a
// FIFO) is refused outright, so a device is never replaced by a file either.
#pragma once

#include <cstdio>
#include <string>

enum OUTPUT_TARGET {
  OUTPUT_TARGET_USABLE = 0,   // absent, or a regular file
  OUTPUT_TARGET_REFUSED = 1,  // a symbolic link, a device, a directory or another non-file
};

// What stands at path (a DOS or native path), its name not followed.
OUTPUT_TARGET OutputTargetOf(const char* path);

// A new file beside target, created exclusively under a fresh name (out, 260
// bytes, in the form of target), open for writing; null when none can be
// made. It gets the permissions the target has, or a new file's (on POSIX
// 0666 less the umask) when there is no target yet.
std::FILE* CreateOutputBeside(const char* target, char* out);

class OutputFile {
 public:
  // Refuses a target that is not a regular file; otherwise makes the new
  // file beside it. stream() is null when either failed.
  explicit OutputFile(const char* target);
  // An output not put in place is closed and its file removed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() const { return file_; }
  bool refused() const { return refused_; }
  // Forces the written bytes to the disk, closes the file and renames it
  // over the target, which is checked again first. 1 on success; on failure
  // the new file is removed and the target stays as it was.
  int Commit();

 private:
  void Abandon();
  std::string target_;
  std::FILE* file_ = nullptr;
  char made_[260];
  bool refused_ = false;
};
