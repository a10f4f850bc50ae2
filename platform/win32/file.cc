// File, W32FileReadOnly and W32File on Win32 file handles (the ANSI calls:
// the system's paths are 8-bit texts). Files open by their whole names:
// listings give every file's size, so a listed file never needs its
// directory again (listed_in goes unused).
#include "platform/file.h"

#include <windows.h>

#include <string>

#include "platform/win32/drive_redirect.h"

namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Opens an existing regular file. Anything else that CreateFileA would open
// under a file's name (a device such as CON, a pipe) is refused at once,
// before anything reads from it.
HANDLE OpenRegular(const char* name, DWORD access, DWORD share, DWORD flags) {
  if (!name[0]) return INVALID_HANDLE_VALUE;
  std::string room;
  HANDLE h = CreateFileA(W32Path(name, &room), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

HANDLE OpenToRead(const char* name) {
  return OpenRegular(name, GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL);
}

unsigned long long SizeOf(HANDLE h, bool* ok) {
  LARGE_INTEGER size;
  *ok = GetFileSizeEx(h, &size) != 0;
  return *ok ? static_cast<unsigned long long>(size.QuadPart) : 0;
}

unsigned long Low32(unsigned long long v) { return static_cast<unsigned long>(v & 0xFFFFFFFFull); }

// The DOS date of the last write, as the platform keeps the time (no change
// to local time); 0 when the platform has none or it lies outside the years
// a DOS date holds.
unsigned short DosDateOf(HANDLE h) {
  FILETIME written;
  WORD date = 0, time = 0;
  if (!GetFileTime(h, nullptr, nullptr, &written)) return 0;
  if (!FileTimeToDosDateTime(&written, &date, &time)) return 0;
  return date;
}

// Reads until n bytes, the end of the file or an error.
unsigned long ReadFull(HANDLE h, unsigned char* buf, unsigned long n) {
  unsigned long done = 0;
  while (done < n) {
    DWORD got = 0;
    if (!ReadFile(h, buf + done, n - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

void W32FileReadOnly::SizeByOpening() {
  HANDLE h = OpenToRead(name);
  if (h == INVALID_HANDLE_VALUE) return;
  bool ok;
  const unsigned long long n_bytes = SizeOf(h, &ok);
  if (ok) size = Low32(n_bytes);
  CloseHandle(h);
}

unsigned long W32FileReadOnly::Size() {
  if (size_known) return size;
  bool ok = false;
  unsigned long long n = 0;
  if (handle != kClosed) {
    n = SizeOf(H(handle), &ok);
  } else {
    WIN32_FILE_ATTRIBUTE_DATA data;
    std::string room;
    if (name[0] && GetFileAttributesExA(W32Path(name, &room), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ok = true;
      n = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  }
  size = ok ? Low32(n) : 0;
  size_known = true;
  return size;
}

unsigned short W32FileReadOnly::Date() {
  if (handle != kClosed) {
    const unsigned short date = DosDateOf(H(handle));
    Close();
    return date;
  }
  HANDLE h = OpenToRead(name);
  if (h == INVALID_HANDLE_VALUE) return 0;
  const unsigned short date = DosDateOf(h);
  CloseHandle(h);
  return date;
}

void W32FileReadOnly::Rewind() {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  SetFilePointerEx(H(handle), zero, nullptr, FILE_BEGIN);
}

int W32FileReadOnly::OpenForReading() {
  HANDLE h = OpenToRead(name);
  if (h == INVALID_HANDLE_VALUE) return 0;
  bool ok;
  open_end = SizeOf(h, &ok);
  if (!ok) open_end = ~0ull;
  if (!size_known) {
    size = ok ? Low32(open_end) : 0;
    size_known = true;
  }
  handle = reinterpret_cast<intptr_t>(h);
  return 1;
}

// A file open for reading here shares reading only: no other program can
// write it (or have it open for writing) until it is closed.
int W32FileReadOnly::ReopenIfChanged() { return 0; }

void W32FileReadOnly::EndOpen() { CloseHandle(H(handle)); }

// Windows has no execute bit: what runs is told by the name's extension.
int W32FileReadOnly::ExecuteBit() { return 0; }

unsigned long W32FileReadOnly::Read(unsigned char* buf, unsigned long n) {
  if (handle == kClosed) return 0;
  return ReadFull(H(handle), buf, n);
}

int W32FileReadOnly::SeekStart(unsigned long pos) {
  if (handle == kClosed) return 0;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(pos);
  if (!SetFilePointerEx(H(handle), to, nullptr, FILE_BEGIN)) return 0;
  return pos <= Size() ? 1 : 0;
}

unsigned long W32FileReadOnly::Tell() {
  if (handle == kClosed) return 0;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(H(handle), zero, &at, FILE_CURRENT)) return 0;
  return Low32(static_cast<unsigned long long>(at.QuadPart));
}

intptr_t W32File::OpenForWriting(unsigned long* n_bytes) {
  HANDLE h = OpenRegular(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return kClosed;
  bool ok;
  const unsigned long long n = SizeOf(h, &ok);
  *n_bytes = ok ? Low32(n) : 0;
  return reinterpret_cast<intptr_t>(h);
}

unsigned long W32File::WriteHere(unsigned char* buf, unsigned long n) {
  unsigned long done = 0;
  while (done < n) {
    DWORD put = 0;
    if (!WriteFile(H(handle), buf + done, n - done, &put, nullptr) || put == 0) break;
    done += put;
  }
  return done;
}

int W32File::CutOpenTo(unsigned long n) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(n);
  const int ok = SetFilePointerEx(H(handle), to, nullptr, FILE_BEGIN) && SetEndOfFile(H(handle));
  bool known;
  const unsigned long long now = SizeOf(H(handle), &known);
  if (known) {
    size = Low32(now);
    size_known = true;
  }
  return ok;
}

int W32File::DeleteName() {
  std::string room;
  return DeleteFileA(W32Path(name, &room)) ? 1 : 0;
}

// MoveFileA never replaces an existing file; across volumes it copies.
int W32File::RenameName(const char* to) {
  std::string from_room, to_room;
  return MoveFileA(W32Path(name, &from_room), W32Path(to, &to_room)) ? 1 : 0;
}
