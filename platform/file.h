// Files: a light handle on a name with at most one open platform handle.
// Raw unbuffered byte transfers at the current position. Paths are DOS paths
// ("C:\DOS\X.COM"); the back end maps them to the host (on POSIX through
// SENTRINE_DRIVES, read on every call: platform/posix/dos_path.h).
#pragma once

#include "support/memory.h"

class File : public MemoryBase {
 public:
  ~File() override {}
  virtual void FileName(char* out) = 0;  // name after the last '\' (260 bytes)
  virtual void PathName(char* out) = 0;  // the whole name (260 bytes)
  virtual unsigned long Size() = 0;      // the cached size
  virtual unsigned short Date() { return 0; }
  virtual unsigned short Time() { return 0; }
  virtual int OpenRead() = 0;  // nonzero when open
  virtual int OpenWrite() { return 0; }
  virtual void Close() = 0;
  virtual unsigned long Read(unsigned char* buf, unsigned long n) = 0;  // bytes read, 0 at end/failure
  virtual unsigned long Write(unsigned char*, unsigned long) { return 0; }
  virtual int ChangeSize(unsigned long) { return 0; }
  virtual int Delete() { return 0; }
  virtual int Rename(const char*) { return 0; }
  // 0 when refused or when pos is beyond Size() (the position moves anyway).
  virtual int SeekStart(unsigned long pos) = 0;
  virtual int SeekCurrent(unsigned long n) { return SeekStart(Tell() + n); }
  virtual unsigned long Tell() = 0;
  virtual int EndOfFile() { return Tell() >= Size(); }
  // At most 3 characters after the first '.' of FileName (4-byte buffer).
  virtual void FileExtension(char* out);
  // While held, the first OpenRead opens the file and later ones reuse that
  // handle (back at position 0), and Close (and what ends closed) leaves it
  // open; releasing the hold, or opening it for writing, closes it. Several
  // readers of one file then share one open.
  virtual void Hold(int) {}
  // After a reading: 1 when the file open for reading was written while it
  // was open (its size or change time is no longer what the open saw), so
  // the bytes read may be part old, part new. The file is then closed, also
  // when held, and its size forgotten: the next OpenRead opens and sizes it
  // as it is by then. 0 when it was not, when it is not open for reading, or
  // where no other program can write a file this one has open.
  virtual int ReopenIfChanged() { return 0; }
  // 1 when the file's mode lets someone run it (an execute bit); 0 where
  // the host has no such bit, or the file cannot be asked.
  virtual int ExecuteBit() { return 0; }
};

// Keeps a DOS path in a path buffer: a path too long for it leaves it empty
// rather than cut down to the name of some other file. Answers where the
// last component (the file name) starts.
unsigned short KeepPathName(const char* path, char (&out)[260]);

// Holds a file open for one scope (File::Hold).
class FileHold {
 public:
  explicit FileHold(File& f) : file(f) { file.Hold(1); }
  ~FileHold() { file.Hold(0); }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

 private:
  File& file;
};

struct ImageOpen;  // a file of a disk image drive open for reading (back end)

// Reading. size -1 means unknown: the constructor opens the file to learn it
// (a file that cannot be opened gets 4294967295). kSizeOnDemand leaves it
// unknown until it is wanted: it then comes from the first open, or from a
// status query of the name (0 when the file is gone); a listing that gives
// no sizes passes that, so that a file never asked about costs nothing. A
// name of more than 259 characters is not cut short to some other file's
// name: it is kept empty, and such an object opens nothing. Only regular files open; a FIFO or a
// device is refused without blocking.
class W32FileReadOnly : public File {
 public:
  static const long kSizeOnDemand = -2;
  W32FileReadOnly(const char* name, long size);
  ~W32FileReadOnly() override;
  void FileName(char* out) override;
  void PathName(char* out) override;
  unsigned long Size() override;
  unsigned short Date() override;  // DOS date of the last write, UTC; ends closed
  int OpenRead() override;
  void Close() override;
  unsigned long Read(unsigned char* buf, unsigned long n) override;
  int SeekStart(unsigned long pos) override;
  unsigned long Tell() override;
  void Hold(int on) override;
  int ReopenIfChanged() override;
  int ExecuteBit() override;
  // For the back end's directory listing: the open directory the file was
  // listed in, where it opens by its own name; the listing outlives the
  // object.
  void ListedIn(intptr_t directory);
  static constexpr intptr_t kClosed = -1;  // the handle while closed

 protected:
  void CloseNow();  // closes whether held or not, and ends the hold
  // Closes now but keeps the hold as it was, for an open that follows.
  void CloseKeepingHold();
  // The constructors' common start: keeps the name (left empty when it is
  // too long for the buffer, rather than cut down to the name of some other
  // file; such an object opens nothing) and the size given. True when the
  // size is unknown and is to be learned by opening the file now; the size
  // then reads 4294967295 until it is.
  bool TakeNameAndSize(const char* name_in, long size_in);
  char name[260];
  unsigned short leaf;  // where FileName starts in name
  intptr_t handle;      // -1 while closed
  intptr_t listed_in;   // -1 when no listing made the object
  // Where the next transfer goes. Transfers name their position (pread,
  // pwrite), so a seek is no system call of its own.
  unsigned long long position;
  unsigned long size;
  unsigned long long open_end;  // the file's size when opened for reading
  long long open_mtime;         // and its last write (seconds since 1970)
  long long open_changed;       // and its change time (back end's units), for ReopenIfChanged
  bool size_known;
  bool held;
  bool open_for_write;
  ImageOpen* image = nullptr;  // the open file when the name is on a disk image drive

 private:
  // The back end's half, the system calls under the shared steps. Sizes the
  // file by opening its name now (size stays as it is when it cannot be).
  void SizeByOpening();
  // Opens the name for reading into handle, at position 0, with open_end
  // and the open's times, and the size when it is not known yet; 1 when open.
  int OpenForReading();
  void Rewind();   // a held open back at position 0
  void EndOpen();  // ends the open of handle (not closed)
};

// Reading and writing. A missing file is never created by OpenWrite.
// ChangeSize, Delete and Rename end closed; Rename keeps the old name.
class W32File : public W32FileReadOnly {
 public:
  W32File(const char* name, long size);
  int OpenWrite() override;
  unsigned long Write(unsigned char* buf, unsigned long n) override;
  int ChangeSize(unsigned long n) override;
  int Delete() override;
  int Rename(const char* to) override;

 private:
  // The back end's half. The name opened for reading and writing: the
  // handle, or kClosed; *n_bytes its size (0 when it cannot be told).
  intptr_t OpenForWriting(unsigned long* n_bytes);
  unsigned long WriteHere(unsigned char* buf, unsigned long n);  // at the position of an open handle
  int CutOpenTo(unsigned long n);  // the open file's new size, and size with it; 1 on success
  int DeleteName();                // the name is not empty
  int RenameName(const char* to);  // neither name is empty; never replaces
};
