// A file read by one thread of its own. It opens by its whole name, keeps
// its position and its open in itself and shares nothing with the other
// File objects (which share open-directory and position tables of the
// back end), so that reading threads may each read their own files while
// the walk goes on. Reading only; it behaves as a W32FileReadOnly made
// with W32FileReadOnly::kSizeOnDemand: the size comes from the open, or
// from a status query of the name (0 when it is not a regular file); reads
// stop at the end the open saw; only regular files open.
#pragma once

#include <atomic>
#include <cstdint>

struct stat;

#include "platform/file.h"

// An open directory that reading threads open the files of by their own
// names, so that a file's open does not look up its whole path again. It is
// opened by the thread listing the directory and counted and released by
// any; the reading threads only use it while a file of it is theirs.
class ThreadDirectory {
 public:
  // The directory (a DOS path, "C:\\DOS"); null when it cannot be opened.
  // While the calling thread lists it, this is the directory that listing
  // reads, whatever the name leads to by now.
  static ThreadDirectory* Open(const char* dos_dir);
  void Retain() { ++users; }
  // Closes and frees it with its last user.
  void Release();
  intptr_t handle() const { return fd; }

 private:
  explicit ThreadDirectory(intptr_t fd) : fd(fd) {}
  intptr_t fd;
  std::atomic<int> users{1};
};

class ThreadFile : public File {
 public:
  // dir, when given, is the file's directory: the file opens there by the
  // name after its last '\\', and by its whole name should that fail.
  explicit ThreadFile(const char* name, const ThreadDirectory* dir = nullptr);
  ~ThreadFile() override;
  ThreadFile(const ThreadFile&) = delete;
  ThreadFile& operator=(const ThreadFile&) = delete;
  void FileName(char* out) override;
  void PathName(char* out) override;
  unsigned long Size() override;
  unsigned short Date() override;  // DOS date of the last write, UTC
  // The first call opens; later ones reuse the open, back at position 0.
  int OpenRead() override;
  void Close() override {}  // the open ends with the object
  unsigned long Read(unsigned char* buf, unsigned long n) override;
  int SeekStart(unsigned long pos) override;
  unsigned long Tell() override;
  int ReopenIfChanged() override;

 private:
  int StatusOf(struct stat* st);  // of the name, by the directory first

  char name[260];
  unsigned short leaf;
  static constexpr intptr_t kClosed = -1;  // handle of a file not open

  intptr_t dir_handle;  // -1 without a directory
  intptr_t handle;      // -1 while closed
  unsigned long long position;
  unsigned long long open_end;
  long long open_mtime;
  long long open_changed;  // the change time the open saw (back end's units)
  unsigned long size;
  bool size_known;
  bool tried;                  // an open was tried
  ImageOpen* image = nullptr;  // the open file when the name is on a disk image drive
};

// Whether the device holding a drive's files turns (a rotating disk, where
// reading several files at once costs more seeks than it saves): 1 when
// the host says so, 0 when it does not or cannot tell.
int DriveIsRotational(const char* dos_path);
