/*
 * Transfers whole buffers through descriptors, renames files without replacing a target, and keeps
 * a per-thread registry of open directory listings. The rename tries the kernel's own no-replace
 * form first, then a test and a plain rename, and turns to a copy when the two names lie on
 * different file systems. A listing is read whole when opened and registered if it has a drive
 * letter; until it is closed, lookups on the same thread find it by DOS name and borrow its
 * descriptor.
 */
#include "platform/posix/native_ops.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/posix/dos_path.h"

std::size_t NativeReadFull(int fd, void* buf, std::size_t n) {
  std::size_t done = 0;
  // With n of 0 no read is made, so buf may then be null, as ReadHostFile passes it for an empty
  // file.
  while (done < n) {
    ssize_t got = read(fd, static_cast<char*>(buf) + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t NativeWriteFull(int fd, const void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = write(fd, static_cast<const char*>(buf) + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

std::size_t NativePreadFull(int fd, void* buf, std::size_t n, unsigned long long at,
                            unsigned long long known_end) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
    // For example, 8192 bytes wanted at 4096 of a 6000-byte file: the first pread gives 1904, 4096
    // + 1904 reaches known_end, and the loop ends without a second call.
    if (at + done >= known_end) break;
  }
  return done;
}

std::size_t NativePwriteFull(int fd, const void* buf, std::size_t n, unsigned long long at) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = pwrite(fd, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

void NativeSyncDirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  // "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int NativeMoveByCopy(const std::string& from, const std::string& to) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the S_ISREG test then turns
  // it away.
  int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (in < 0) return 0;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return 0;
  }
  // Assemble the copy under a fresh name beside the target, then put it in
  // place with one rename so that `to` is never seen half written.
  std::string::size_type slash = to.rfind('/');
  // The same directory means the same file system, so the final rename cannot itself fail with
  // EXDEV. mkstemp replaces the X's inside the string.
  std::string temp = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) + ".mvXXXXXX";
  int out = mkstemp(&temp[0]);
  if (out < 0) {
    close(in);
    return 0;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    std::size_t got = NativeReadFull(in, buf, sizeof buf);
    if (got == 0) break;
    if (NativeWriteFull(out, buf, got) != got) {
      ok = false;
      break;
    }
  }
  // mkstemp creates the file with mode 0600, so the source's permission bits are put back here.
  // The data is synced before the rename gives it the target's name.
  ok = ok && fchmod(out, st.st_mode & 07777) == 0 && fsync(out) == 0;
  // close stands first so that it runs even after a failure, and its own error still stops the
  // rename.
  ok = (close(out) == 0) && ok;
  close(in);
  if (ok) ok = rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return 0;
  }
  NativeSyncDirectoryOf(to);
  // The source goes last: stopping before this line leaves both files rather than neither.
  unlink(from.c_str());
  return 1;
}

int NativeRenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
  if (errno == EXDEV) {
    struct stat st;
    // NativeMoveByCopy replaces whatever is at the target, so the test comes first. lstat also
    // counts a dangling symbolic link as an existing name.
    if (lstat(to.c_str(), &st) == 0) return 0;
    return NativeMoveByCopy(from, to);
  }
  // These two errors mean the flag is not supported here; any other, EEXIST included, is the final
  // answer.
  if (errno != EINVAL && errno != ENOSYS) return 0;
#endif
  // File systems without the no-replace form: test first, then rename.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return 0;
  if (rename(from.c_str(), to.c_str()) == 0) return 1;
  if (errno == EXDEV) return NativeMoveByCopy(from, to);
  return 0;
}

namespace {

// The registered listings, the most recently opened first: a walk finds the
// directory it is in at the head. Each thread has its own: a listing's
// descriptor is used only by the thread that opened it and may be closed by
// it at any time.
thread_local NativeListing* listings = nullptr;

// Takes over dir: it is closed here when the allocation fails, otherwise by NativeListingClose.
NativeListing* ReadListing(const char* dos_dir, DIR* dir) {
  NativeListing* listing = new (std::nothrow) NativeListing;
  if (!listing) {
    closedir(dir);
    return nullptr;
  }
  listing->dir = dir;
  listing->fd = dirfd(dir);
  listing->names.reserve(2048);
  listing->offsets.reserve(64);
  listing->types.reserve(64);
  while (struct dirent* e = readdir(dir)) {
    // Offsets rather than pointers, because names may move as it grows. Entries ".", ".." and
    // "A.EXE" start at 0, 2 and 5, counting each terminating zero.
    listing->offsets.push_back(listing->names.size());
    listing->names.append(e->d_name, std::strlen(e->d_name) + 1);
    listing->types.push_back(e->d_type);
  }
  if (dos_dir && HasDriveLetter(dos_dir)) {
    listing->dos_dir = dos_dir;
    const char* drives = std::getenv("SENTRINE_DRIVES");
    // Kept apart from the text so that an unset variable and an empty one compare as different.
    listing->drives_set = drives != nullptr;
    if (drives) listing->drives = drives;
    listing->next = listings;
    listings = listing;
    listing->registered = true;
  }
  return listing;
}

}  // namespace

NativeListing* NativeListingOpen(const char* dos_dir, const std::string& native) {
  DIR* dir = opendir(native.c_str());
  return dir ? ReadListing(dos_dir, dir) : nullptr;
}

NativeListing* NativeListingOpenAt(const char* dos_dir, int parent_fd, const char* name,
                                   const unsigned long long* identity) {
  const int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (identity) {
    struct stat st;
    // Compared on the opened descriptor, not the name, so the directory checked is the one that is
    // read.
    if (fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_dev) != identity[0] ||
        static_cast<unsigned long long>(st.st_ino) != identity[1]) {
      close(fd);
      return nullptr;
    }
  }
  // On success the stream owns fd and closedir closes it; only a failure leaves it to be closed
  // here.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return nullptr;
  }
  return ReadListing(dos_dir, dir);
}

void NativeListingClose(NativeListing* listing) {
  if (!listing) return;
  if (listing->registered) {
    // at points to the link that leads to a listing, so removing the head needs no case of its
    // own.
    for (NativeListing** at = &listings; *at; at = &(*at)->next) {
      if (*at == listing) {
        *at = listing->next;
        break;
      }
    }
  }
  // This also closes listing->fd, so a descriptor got from NativeListingDirectoryOf must not be
  // used afterwards.
  closedir(listing->dir);
  delete listing;
}

const NativeListing* NativeListingFind(const char* dos_dir, std::size_t len) {
  if (!listings) return nullptr;
  const char* drives = std::getenv("SENTRINE_DRIVES");
  for (const NativeListing* l = listings; l; l = l->next) {
    // Names compare byte for byte, with case: a listing opened as "C:\DOS" is not found as
    // "C:\dos".
    if (l->dos_dir.size() != len || std::memcmp(l->dos_dir.data(), dos_dir, len) != 0) continue;
    // Resolved under another drive mapping, the directory may not be the
    // one the name now leads to.
    if (l->drives_set != (drives != nullptr) || (drives && l->drives != drives)) return nullptr;
    return l;
  }
  return nullptr;
}

int NativeListingDirectoryOf(const char* dos_path, const char** leaf) {
  const char* last = std::strrchr(dos_path, '\\');
  if (!last) return -1;
  const char* name = last + 1;
  // The leaf is meant to be opened relative to the directory, where a '/' or ".." would lead out
  // of it.
  if (!name[0] || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return -1;
  // "C:\DOS\EDIT.COM" looks up the first 6 characters, "C:\DOS", and leaves "EDIT.COM" as the
  // leaf.
  const NativeListing* listing = NativeListingFind(dos_path, static_cast<std::size_t>(last - dos_path));
  if (!listing) return -1;
  *leaf = name;
  return listing->fd;
}

long long NativeChangeTime(const struct stat& st) {
  return static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

bool NativeChangedSinceOpen(int fd, unsigned long long open_size, long long open_changed) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_size) != open_size || NativeChangeTime(st) != open_changed;
}

unsigned short NativeDosDate(long long seconds_since_1970) {
  const time_t t = static_cast<time_t>(seconds_since_1970);
  struct tm tm;
  if (!gmtime_r(&t, &tm)) return 0;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  // tm_mon counts from 0, hence the 1 added. 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639;
  // seven bits of years end at 1980 + 127 = 2107.
  return static_cast<unsigned short>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}
