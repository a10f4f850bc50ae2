// The parts of File, W32FileReadOnly and W32File that touch no system call:
// the name and size kept, the hold, the steps around an open, and the
// fault seam of writes and renames. The system calls are the back end's.
#include "platform/file.h"

#include <cstring>

#include "platform/fault_injection.h"

// The first '.' counts, so A.TAR.GZ has the extension TAR and A.B.C has B;
// at most three characters are kept.
void File::FileExtension(char* out) {
  char name[260];
  FileName(name);
  name[259] = 0;
  out[0] = 0;
  const char* dot = std::strchr(name, '.');
  if (!dot) return;
  std::size_t i = 0;
  for (; i < 3 && dot[1 + i] && dot[1 + i] != '.'; ++i) out[i] = dot[1 + i];
  out[i] = 0;
}

unsigned short KeepPathName(const char* path, char (&out)[260]) {
  out[0] = 0;
  const std::size_t n = path ? std::strlen(path) : 0;
  if (n < sizeof out) std::memcpy(out, path ? path : "", n + 1);
  // For C:\DOS\X.COM the last backslash is at 6, so the answer is 7.
  const char* last = std::strrchr(out, '\\');
  return static_cast<unsigned short>(last ? last + 1 - out : 0);
}

bool W32FileReadOnly::TakeNameAndSize(const char* name_in, long size_in) {
  leaf = KeepPathName(name_in, name);
  // Must come before the -1 test, or -2 would be stored as the size 4294967294.
  if (size_in == kSizeOnDemand) {
    size_known = false;
    return false;
  }
  if (size_in != -1) {
    size = static_cast<unsigned long>(static_cast<unsigned long long>(size_in) & 0xFFFFFFFFull);
    return false;
  }
  size = 0xFFFFFFFFul;
  return true;
}

W32FileReadOnly::W32FileReadOnly(const char* name_in, long size_in)
    : leaf(0),
      handle(kClosed),
      listed_in(-1),
      position(0),
      size(0),
      open_end(~0ull),
      open_mtime(0),
      open_changed(0),
      size_known(true),
      held(false),
      open_for_write(false) {
  if (TakeNameAndSize(name_in, size_in)) SizeByOpening();
}

W32FileReadOnly::~W32FileReadOnly() {
  CloseNow();
  std::memset(name, 0, sizeof name);
}

void W32FileReadOnly::FileName(char* out) { std::strcpy(out, name + leaf); }

void W32FileReadOnly::PathName(char* out) { std::strcpy(out, name); }

void W32FileReadOnly::ListedIn(intptr_t directory) { listed_in = directory; }

int W32FileReadOnly::OpenRead() {
  if (held && handle != kClosed && !open_for_write) {
    Rewind();
    return 1;
  }
  CloseKeepingHold();
  return OpenForReading();
}

void W32FileReadOnly::Close() {
  if (!held) CloseNow();
}

void W32FileReadOnly::CloseNow() {
  held = false;
  open_for_write = false;
  if (handle == kClosed) return;
  EndOpen();
  handle = kClosed;
}

void W32FileReadOnly::CloseKeepingHold() {
  const bool keep_hold = held;
  CloseNow();
  held = keep_hold;
}

void W32FileReadOnly::Hold(int on) {
  if (on) {
    held = true;
  } else {
    CloseNow();
  }
}

W32File::W32File(const char* name_in, long size_in) : W32FileReadOnly(name_in, size_in) {}

// Writing ends any hold: the readers sharing it would see a handle that
// now writes.
int W32File::OpenWrite() {
  CloseNow();
  unsigned long n_bytes = 0;
  const intptr_t opened = OpenForWriting(&n_bytes);
  if (opened == kClosed) return 0;
  if (!size_known) {
    size = n_bytes;
    size_known = true;
  }
  open_for_write = true;
  open_end = ~0ull;  // writes may move the end
  handle = opened;
  position = 0;
  return 1;
}

unsigned long W32File::Write(unsigned char* buf, unsigned long n) {
  if (handle == kClosed) return 0;
  if (FaultShouldFail(FAULT_WRITE)) return 0;
  return WriteHere(buf, n);
}

int W32File::ChangeSize(unsigned long n) {
  CloseNow();
  if (!OpenWrite()) return 0;
  const int ok = CutOpenTo(n);
  CloseNow();
  return ok;
}

int W32File::Delete() {
  CloseNow();
  return name[0] ? DeleteName() : 0;
}

int W32File::Rename(const char* to) {
  CloseNow();
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  if (!to || !to[0] || !name[0]) return 0;
  return RenameName(to);
}
