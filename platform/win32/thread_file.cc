// ThreadFile on a Win32 handle of its own; files open by their whole name.
#include "platform/thread_file.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win32/drive_redirect.h"

namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

unsigned long Low32(unsigned long long v) { return static_cast<unsigned long>(v & 0xFFFFFFFFull); }

unsigned short DosDateOf(const FILETIME& written) {
  WORD date = 0, time = 0;
  return FileTimeToDosDateTime(&written, &date, &time) ? date : 0;
}

}  // namespace

// The directory is held open while its files are read (others may read and
// write in it, not rename or remove it); its files still open by name.
ThreadDirectory* ThreadDirectory::Open(const char* dos_dir) {
  if (!dos_dir || !*dos_dir) return nullptr;
  std::string room;
  HANDLE h = CreateFileA(W32Path(dos_dir, &room), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return new ThreadDirectory(reinterpret_cast<intptr_t>(h));
}

void ThreadDirectory::Release() {
  if (--users > 0) return;
  CloseHandle(H(fd));
  delete this;
}

ThreadFile::~ThreadFile() {
  if (handle != kClosed) CloseHandle(H(handle));
}

unsigned long ThreadFile::Size() {
  if (size_known) return size;
  WIN32_FILE_ATTRIBUTE_DATA data;
  std::string room;
  if (name[0] && GetFileAttributesExA(W32Path(name, &room), GetFileExInfoStandard, &data) &&
      !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    size = data.nFileSizeLow;
  else
    size = 0;
  size_known = true;
  return size;
}

unsigned short ThreadFile::Date() {
  FILETIME written;
  if (handle != kClosed) {
    written.dwLowDateTime = static_cast<DWORD>(open_mtime);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(open_mtime) >> 32);
    return DosDateOf(written);
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  std::string room;
  if (!name[0] || !GetFileAttributesExA(W32Path(name, &room), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  return DosDateOf(data.ftLastWriteTime);
}

// As the walk's own files open: a device under a file's name is refused.
int ThreadFile::OpenRead() {
  if (handle != kClosed) {
    position = 0;
    return 1;
  }
  if (tried || !name[0]) return 0;
  tried = true;
  std::string room;
  HANDLE h = CreateFileA(W32Path(name, &room), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
    CloseHandle(h);
    return 0;
  }
  open_end = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  open_mtime =
      static_cast<long long>((static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime);
  if (!size_known) {
    size = Low32(open_end);
    size_known = true;
  }
  handle = reinterpret_cast<intptr_t>(h);
  position = 0;
  return 1;
}

// Reads stop at the end the open saw.
unsigned long ThreadFile::Read(unsigned char* buf, unsigned long n) {
  if (handle == kClosed || position >= open_end) return 0;
  if (n > open_end - position) n = static_cast<unsigned long>(open_end - position);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(H(handle), at, nullptr, FILE_BEGIN)) return 0;
  unsigned long done = 0;
  while (done < n) {
    DWORD got = 0;
    if (!ReadFile(H(handle), buf + done, n - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  position += done;
  return done;
}

// Windows does not say, on the systems the program runs on.
// The file is open sharing reading only: no other program writes it while
// it is read.
int ThreadFile::ReopenIfChanged() { return 0; }

int DriveIsRotational(const char*) { return 0; }
