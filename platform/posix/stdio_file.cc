// The stream opens and renames on POSIX paths, mapped from DOS paths.
#include "platform/stdio_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/image_staging.h"
#include "platform/posix/native_ops.h"
#include "platform/stdio_file_host.h"

namespace {

// The open(2) flags for an fopen mode.
int ModeFlags(const FopenMode& m) {
  int access = m.kind == 'r' ? O_RDONLY : O_WRONLY;
  int flags = m.kind == 'w' ? O_CREAT | O_TRUNC : m.kind == 'a' ? O_CREAT | O_APPEND : 0;
  if (m.plus) access = O_RDWR;
  if (m.exclusive) flags |= O_EXCL;
  return flags | access;
}

}  // namespace

// Opened with O_NONBLOCK so that a FIFO cannot hang the open; only a regular
// file is accepted for reading, so a database or list name can never make
// the program read a device or a pipe.
std::FILE* HostFopen(const char* path, const char* mode, const FopenMode& m) {
  if (OnImageDrive(path)) return StagedFopen(path, mode);
  std::string native;
  if (!DosPathToNative(path, &native) || native.empty()) return nullptr;
  int fd = open(native.c_str(), ModeFlags(m) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || (!m.writes && !S_ISREG(st.st_mode)) || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

int HostSyncStream(std::FILE* f) { return fsync(fileno(f)) == 0 ? 1 : 0; }

// rename(2) itself refuses a directory in the place of a file and a file
// in the place of a directory.
int HostFileToFile(const char*, const char*) { return 1; }

int HostRename(const char* from, const char* to) {
  std::string f, t;
  if (!DosPathToNative(from, &f) || !DosPathToNative(to, &t)) return 0;
  if (f.empty() || t.empty()) return 0;
  return NativeRenameNoReplace(f, t);
}

// rename(2) replaces atomically; the caller has synced the data, and the
// directory is synced after the rename so the new name survives a crash.
int HostReplace(const char* from, const char* to) {
  if (OnImageDrive(from) || OnImageDrive(to)) return StagedReplace(from, to);
  std::string f, t;
  if (!DosPathToNative(from, &f) || !DosPathToNative(to, &t)) return 0;
  if (f.empty() || t.empty()) return 0;
  if (rename(f.c_str(), t.c_str()) != 0) return 0;
  NativeSyncDirectoryOf(t);
  return 1;
}

int HostMove(const char* from, const char* to) {
  if (OnImageDrive(from) || OnImageDrive(to)) return StagedMove(from, to);
  std::string f, t;
  if (!DosPathToNative(from, &f) || !DosPathToNative(to, &t)) return 0;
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

int HostRemove(const char* path) {
  if (OnImageDrive(path)) return StagedRemove(path);
  std::string native;
  if (!DosPathToNative(path, &native) || native.empty()) return 0;
  return unlink(native.c_str()) == 0 ? 1 : 0;
}
