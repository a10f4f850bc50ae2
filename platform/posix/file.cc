// File, W32FileReadOnly and W32File on POSIX descriptors.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/image_staging.h"
#include "platform/posix/native_ops.h"

namespace {

// The handle of a file open on a disk image drive (its reads go to `image`).
const intptr_t kImageHandle = -2;

// The open directory the file dos_path names an entry of, with the entry's
// name in *leaf: the listing's own when it made the object (the name then
// starts at leaf_at), else a registered listing's; -1 when there is none.
int DirectoryOf(const char* dos_path, unsigned short leaf_at, intptr_t listed_in, const char** leaf) {
  if (listed_in >= 0 && leaf_at > 0 && dos_path[leaf_at]) {
    *leaf = dos_path + leaf_at;
    return static_cast<int>(listed_in);
  }
  return NativeListingDirectoryOf(dos_path, leaf);
}

// Opens a regular file only: O_NONBLOCK keeps a FIFO or device from blocking
// the open, and anything that is not a regular file is refused; *st is the
// open file's status. A file of a directory being listed is opened relative
// to the listing's open directory (listed_in, when the listing made the
// object); should that fail (the name differs in case, say) the whole path
// is resolved.
int OpenRegular(const char* dos_path, unsigned short leaf_at, intptr_t listed_in, int flags,
                struct stat* st) {
  const int open_flags = flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  const char* leaf = nullptr;
  const int dir_fd = DirectoryOf(dos_path, leaf_at, listed_in, &leaf);
  if (dir_fd >= 0) fd = openat(dir_fd, leaf, open_flags);
  if (fd < 0) {
    std::string native;
    if (!StagedNative(dos_path, &native) && (!DosPathToNative(dos_path, &native) || native.empty()))
      return -1;
    fd = open(native.c_str(), open_flags);
  }
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    return -1;
  }
#ifdef __linux__
  // O_NONBLOCK has no effect on regular files here; only a descriptor that
  // writes gets it cleared, so that nothing depends on that.
  if ((flags & O_ACCMODE) != O_RDONLY)
#endif
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A name read from an image drive's volume; a staged name there (a
// repair's candidate, platform/posix/image_staging.h) is a host file.
bool OnImageVolume(const char* name) {
  std::string staged;
  return OnImageDrive(name) && !StagedNative(name, &staged);
}

// Files read in full beyond this size are worth a larger read-ahead; smaller
// ones are within the default read-ahead anyway.
const unsigned long kSequentialAdviceSize = 1ul << 20;

unsigned short DosDate(time_t t) { return NativeDosDate(static_cast<long long>(t)); }

// The status of the open handle, or else of the name (relative to the open
// listing of its directory, as an open would look it up).
bool Status(intptr_t handle, const char* name, unsigned short leaf, intptr_t listed_in, struct stat* st) {
  if (handle != W32FileReadOnly::kClosed) return fstat(static_cast<int>(handle), st) == 0;
  const char* entry = nullptr;
  const int dir_fd = DirectoryOf(name, leaf, listed_in, &entry);
  if (dir_fd >= 0 && fstatat(dir_fd, entry, st, 0) == 0) return true;
  std::string native;
  return DosPathToNative(name, &native) && !native.empty() && stat(native.c_str(), st) == 0;
}

}  // namespace

void W32FileReadOnly::SizeByOpening() {
  if (OnImageVolume(name)) {
    FatEntry entry;
    if (ImageEntryOf(name, &entry) && !entry.IsDirectory()) size = entry.size;
    return;
  }
  struct stat st;
  int fd = OpenRegular(name, leaf, listed_in, O_RDONLY, &st);
  if (fd < 0) return;
  size = Low32(static_cast<unsigned long long>(st.st_size));
  close(fd);
}

// A size left to be learned comes from the open handle, or else from the
// status of the name (relative to the open listing of its directory, as an
// open would look it up). A name that no longer leads to a regular file has
// nothing to count: 0.
unsigned long W32FileReadOnly::Size() {
  if (size_known) return size;
  if (image || OnImageVolume(name)) {
    FatEntry entry;
    if (image) entry = image->entry;
    const bool ok = image || ImageEntryOf(name, &entry);
    size = ok && !entry.IsDirectory() ? entry.size : 0;
    size_known = true;
    return size;
  }
  struct stat st;
  const bool ok = Status(handle, name, leaf, listed_in, &st);
  size = ok && S_ISREG(st.st_mode) ? Low32(static_cast<unsigned long long>(st.st_size)) : 0;
  size_known = true;
  return size;
}

int W32FileReadOnly::ExecuteBit() {
  struct stat st;
  return Status(handle, name, leaf, listed_in, &st) && S_ISREG(st.st_mode) &&
                 (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
             ? 1
             : 0;
}

// The date of a file that opens for reading. An open file is the one asked
// about: its date comes from the open handle (a handle that only reads has
// it from its open).
unsigned short W32FileReadOnly::Date() {
  if (image || OnImageVolume(name)) {
    FatEntry entry;
    if (image) entry = image->entry;
    const bool ok = image || ImageEntryOf(name, &entry);
    Close();
    return ok && !entry.IsDirectory() ? entry.date : 0;
  }
  struct stat st;
  if (handle != kClosed && !open_for_write) {
    const time_t when = open_mtime;
    Close();
    return DosDate(when);
  }
  if (handle != kClosed) {
    const int ok = fstat(static_cast<int>(handle), &st) == 0;
    Close();
    return ok ? DosDate(st.st_mtime) : 0;
  }
  int fd = OpenRegular(name, leaf, listed_in, O_RDONLY, &st);
  if (fd < 0) return 0;
  close(fd);
  return DosDate(st.st_mtime);
}

void W32FileReadOnly::Rewind() { position = 0; }

int W32FileReadOnly::OpenForReading() {
  if (OnImageVolume(name)) {
    if (!ImageOpenRead(name, &image, &open_end, &size, &size_known)) return 0;
    handle = kImageHandle;
    position = 0;
    return 1;
  }
  struct stat st;
  int fd = OpenRegular(name, leaf, listed_in, O_RDONLY, &st);
  if (fd < 0) return 0;
  open_end = static_cast<unsigned long long>(st.st_size);
  open_mtime = st.st_mtime;
  open_changed = NativeChangeTime(st);
  if (!size_known) {
    size = Low32(open_end);
    size_known = true;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  if (size > kSequentialAdviceSize && size != 0xFFFFFFFFul) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  handle = fd;
  position = 0;
  return 1;
}

void W32FileReadOnly::EndOpen() {
  if (image) {
    delete image;
    image = nullptr;
  } else {
    close(static_cast<int>(handle));
  }
}

int W32FileReadOnly::ReopenIfChanged() {
  if (handle == kClosed || open_for_write ||
      !NativeChangedSinceOpen(static_cast<int>(handle), open_end, open_changed))
    return 0;
  CloseKeepingHold();
  size_known = false;
  return 1;
}

unsigned long W32FileReadOnly::Read(unsigned char* buf, unsigned long n) {
  if (handle == kClosed) return 0;
  if (image) {
    const std::size_t got = ImageRead(*image, position, buf, n);
    position += got;
    return static_cast<unsigned long>(got);
  }
  unsigned long long& at = position;
  const std::size_t got = NativePreadFull(static_cast<int>(handle), buf, n, at, open_end);
  at += got;
  return static_cast<unsigned long>(got);
}

int W32FileReadOnly::SeekStart(unsigned long pos) {
  if (handle == kClosed) return 0;
  // Beyond what a file offset can hold, as lseek would refuse it.
  if (static_cast<unsigned long long>(pos) >
      static_cast<unsigned long long>(std::numeric_limits<off_t>::max()))
    return 0;
  position = pos;
  return pos <= Size() ? 1 : 0;
}

unsigned long W32FileReadOnly::Tell() {
  if (handle == kClosed) return 0;
  return Low32(position);
}

intptr_t W32File::OpenForWriting(unsigned long* n_bytes) {
  struct stat st;
  const int fd = OpenRegular(name, leaf, listed_in, O_RDWR, &st);
  if (fd < 0) return kClosed;
  *n_bytes = Low32(static_cast<unsigned long long>(st.st_size));
  return fd;
}

unsigned long W32File::WriteHere(unsigned char* buf, unsigned long n) {
  unsigned long long& at = position;
  const std::size_t put = NativePwriteFull(static_cast<int>(handle), buf, n, at);
  at += put;
  return static_cast<unsigned long>(put);
}

int W32File::CutOpenTo(unsigned long n) {
  const int fd = static_cast<int>(handle);
  const int ok = ftruncate(fd, static_cast<off_t>(n)) == 0;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    size = Low32(static_cast<unsigned long long>(st.st_size));
    size_known = true;
  }
  return ok;
}

int W32File::DeleteName() {
  std::string native;
  if (!DosPathToNative(name, &native) || native.empty()) return 0;
  return unlink(native.c_str()) == 0;
}

// Like the Win32 move, a rename never replaces an existing file; across
// volumes the file is copied and the original deleted.
int W32File::RenameName(const char* to) {
  std::string from_native, to_native;
  if (!DosPathToNative(name, &from_native) || !DosPathToNative(to, &to_native)) return 0;
  if (from_native.empty() || to_native.empty()) return 0;
  return NativeRenameNoReplace(from_native, to_native);
}
