// Directories: one pass over the entries of one directory, "." and ".."
// skipped. Objects for the current entry stay owned by the enumerator.
#pragma once

#include "platform/file.h"

class Directory : public MemoryBase {
 public:
  ~Directory() override {}
  virtual void Name(char* out) = 0;  // the directory's own path (260 bytes)
  virtual void First() {}
  virtual int End() = 0;  // nonzero when exhausted (or never started)
  virtual void Next() = 0;
  // 0 file, 1 directory, 2 an entry no path can name (DIRECTORY_UNNAMED)
  virtual int CurrentIs() = 0;
  virtual File* CurrentFile() = 0;
  virtual Directory* CurrentDirectory() = 0;
  // For an entry of kind 2: its host path (at most `size` - 1 bytes, cut to
  // fit), raw as the host gives it.
  virtual void CurrentUnnamed(char* out, unsigned size) {
    if (size) out[0] = 0;
  }
  // After First: nonzero when the directory was not entered because it is
  // no longer the one its parent's listing saw (replaced, or by a link).
  virtual int PassedOver() { return 0; }
};

// CurrentIs of an entry whose name holds '\' (which would read as a
// separator) or would make a path longer than the 260-byte buffers.
const int DIRECTORY_UNNAMED = 2;

// Test seam: called with the DOS path of every subdirectory right before it
// is opened, after its parent's listing saw it, so a test can swap it at
// that moment. Null (the default): nothing is called.
extern void (*directory_open_seam)(const char* dos_dir);

struct W32DirectoryListing;  // the back end's listing state

// pattern is always "<directory>\*.*" ("C:\*.*" for a root); its last
// component filters names with the Win32 wildcard rules (platform/wildcard.h).
// Only regular files and directories are listed: devices, FIFOs and sockets
// are never opened, a symbolic link counts only when it leads to a regular
// file (a linked directory is not followed, so a walk cannot loop), and a
// name holding '\' or too long for the 260-byte path buffers is delivered
// as DIRECTORY_UNNAMED. A subdirectory is opened inside its parent's open
// directory, never through a link, and only when it is still the one the
// parent's listing saw (device and inode); otherwise PassedOver says so.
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
  void CurrentUnnamed(char* out, unsigned size) override;
  int PassedOver() override;

 private:
  void SkipDefaultDirectories();
  // Opens the listing and reads its first entry (or ends it); 0 when there
  // is nothing to list, the listing then null.
  int StartListing();
  void FetchEntry();                           // reads the next entry into the listing, or ends it
  void FetchImageEntry();                      // the same on a disk image drive (POSIX)
  void OpenHostListing(const char* dir_name);  // POSIX: the host directory of a listing
  void CloseListing();                         // ends the platform listing if one is open
  // The identity (device and inode, or volume and file index) the walk must
  // find when it enters the directory at path, the current entry; false
  // when it cannot be told.
  bool CurrentIdentity(const char* path, unsigned long long seen[2]);
  W32File* current_file;
  W32Directory* current_directory;
  char pattern[260];
  W32DirectoryListing* listing;  // null before First and after the end
  int end;
  int passed_over;                 // First found another directory than listed
  int has_identity;                // identity holds what the parent's listing saw
  unsigned long long identity[2];  // device, inode
};
