// Directories: one pass over the entries of one directory, "." and ".."
// skipped. Objects for the current entry stay owned by the enumerator.
#pragma once

#include "platform/file.h"

class Directory : public MemoryBase {
 public:
  ~Directory() override {}
  virtual void Name(char* out) = 0;   // the directory's own path (260 bytes)
  virtual void First() {}
  virtual int End() = 0;  // nonzero when exhausted (or never started)
  virtual void Next() = 0;
  virtual int CurrentIs() = 0;  // 0 file, 1 directory
  virtual File* CurrentFile() = 0;
  virtual Directory* CurrentDirectory() = 0;
};

struct W32DirectoryListing;  // the back end's listing state

// pattern is always "<directory>\*.*" ("C:\*.*" for a root); its last
// component filters names with the Win32 wildcard rules (platform/wildcard.h).
// Only regular files and directories are listed: devices, FIFOs and sockets
// are never opened, a symbolic link counts only when it leads to a regular
// file (a linked directory is not followed, so a walk cannot loop), and a
// name holding '\' or too long for the 260-byte path buffers is skipped.
class W32Directory : public Directory {
 public:
  explicit W32Directory(const char* pattern);
  ~W32Directory() override;
  void Name(char* out) override;
  void First() override;
  int End() override;
  void Next() override;
  int CurrentIs() override;
  File* CurrentFile() override;
  Directory* CurrentDirectory() override;
  virtual void GetCurrent();
  virtual void FreeCurrent();

 private:
  void SkipDefaultDirectories();
  void FetchEntry();    // reads the next entry into the listing, or ends it
  void CloseListing();  // ends the platform listing if one is open
  W32File* current_file;
  W32Directory* current_directory;
  char pattern[260];
  W32DirectoryListing* listing;  // null before First and after the end
  int end;
};
