// What identifies the contents of a file on disk without reading it: which
// file it is, its size and its modification time. An update compares the
// stamp of the database it read with the stamp of the file now at its name,
// so that it never writes back a copy another run has replaced meanwhile.
#pragma once

#include <cstdint>
#include <cstdio>

struct FileStamp {
  uint64_t device = 0;
  uint64_t file_id = 0;  // inode or file index
  uint64_t size = 0;
  int64_t modified_ns = 0;
};

// The stamp of the file at path (DOS or native); 0 when there is none.
int FileStampOf(const char* path, FileStamp* out);
// The stamp of the file an open stream reads; 0 when it cannot be had.
int FileStampOfStream(std::FILE* f, FileStamp* out);
// True when both describe the same file with the same size and time.
bool SameFileStamp(const FileStamp& a, const FileStamp& b);
