// Buffered file I/O on DOS paths and the operations that put a file in place.
#include "platform/stdio_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/image_staging.h"
#include "platform/posix/native_ops.h"
#include "platform/replace_swap.h"

namespace {

// The open(2) flags for an fopen mode; false for a mode fopen would refuse.
bool ModeFlags(const char* mode, int* flags, bool* writes) {
  int access;
  switch (mode[0]) {
    case 'r':
      access = O_RDONLY;
      *flags = 0;
      break;
    case 'w':
      access = O_WRONLY;
      *flags = O_CREAT | O_TRUNC;
      break;
    case 'a':
      access = O_WRONLY;
      *flags = O_CREAT | O_APPEND;
      break;
    default: return false;
  }
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+') access = O_RDWR;
    if (*m == 'x') *flags |= O_EXCL;
  }
  *flags |= access;
  *writes = mode[0] != 'r' || access == O_RDWR;
  return true;
}

}  // namespace

// Opened with O_NONBLOCK so that a FIFO cannot hang the open; only a regular
// file is accepted for reading, so a database or list name can never make
// the program read a device or a pipe.
std::FILE* PlatformFopen(const char* path, const char* mode) {
  int flags;
  bool writes;
  if (!path || !mode || !ModeFlags(mode, &flags, &writes)) return nullptr;
  if (writes && FaultShouldFail(FAULT_OPEN)) return nullptr;
  if (OnImageDrive(path)) return StagedFopen(path, mode);
  std::string native;
  if (!DosPathToNative(path, &native) || native.empty()) return nullptr;
  int fd = open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || (!writes && !S_ISREG(st.st_mode)) || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

std::size_t PlatformFwrite(const void* data, std::size_t size, std::size_t count, std::FILE* f) {
  if (FaultShouldFail(FAULT_WRITE) || !FaultTakeRoom(static_cast<unsigned long long>(size) * count)) return 0;
  return std::fwrite(data, size, count, f);
}

int PlatformFsync(std::FILE* f) {
  if (!PlatformFflush(f)) return 0;
  return fsync(fileno(f)) == 0 ? 1 : 0;
}

// A rename never replaces an existing file here, as on Windows, so callers
// behave alike on both platforms; PlatformReplace is the replacing form.
int PlatformRename(const char* from, const char* to) {
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  std::string f, t;
  if (!from || !to || !DosPathToNative(from, &f) || !DosPathToNative(to, &t)) return 0;
  if (f.empty() || t.empty()) return 0;
  return NativeRenameNoReplace(f, t);
}

// rename(2) replaces atomically; the caller has synced the data, and the
// directory is synced after the rename so the new name survives a crash.
int PlatformReplace(const char* from, const char* to) {
  if (FaultShouldFail(FAULT_NO_ATOMIC_REPLACE)) return ReplaceBySwap(from, to);
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  if (from && to && (OnImageDrive(from) || OnImageDrive(to))) return StagedReplace(from, to);
  std::string f, t;
  if (!from || !to || !DosPathToNative(from, &f) || !DosPathToNative(to, &t)) return 0;
  if (f.empty() || t.empty()) return 0;
  if (rename(f.c_str(), t.c_str()) != 0) return 0;
  NativeSyncDirectoryOf(t);
  return 1;
}

int PlatformMove(const char* from, const char* to) {
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  if (from && to && (OnImageDrive(from) || OnImageDrive(to))) return StagedMove(from, to);
  std::string f, t;
  if (!from || !to || !DosPathToNative(from, &f) || !DosPathToNative(to, &t)) return 0;
  if (f.empty() || t.empty()) return 0;
  if (rename(f.c_str(), t.c_str()) == 0) {
    NativeSyncDirectoryOf(t);
    return 1;
  }
  if (errno != EXDEV) return 0;
  return NativeMoveByCopy(f, t);
}

void PlatformSyncDirectoryOf(const char* path) {
  std::string native;
  if (path && DosPathToNative(path, &native) && !native.empty()) NativeSyncDirectoryOf(native);
}

int PlatformRemove(const char* path) {
  if (path && OnImageDrive(path)) return StagedRemove(path);
  std::string native;
  if (!path || !DosPathToNative(path, &native) || native.empty()) return 0;
  return unlink(native.c_str()) == 0 ? 1 : 0;
}

void PlatformDirectoryOf(const char* path, char* out) {
  out[0] = 0;
  if (!path) return;
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') cut = p + 1;
  if (!cut && HasDriveLetter(path)) cut = path + 2;  // "C:FILE" lies in "C:"
  if (!cut) return;
  std::size_t n = static_cast<std::size_t>(cut - path);
  if (n > 259) n = 259;
  std::memcpy(out, path, n);
  out[n] = 0;
}
