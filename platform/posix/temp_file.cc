// Temporary files: a random name opened with O_CREAT|O_EXCL|O_NOFOLLOW and
// mode 0600, so the name and the file come into being together and a link
// planted under the name is never followed.
#include "platform/temp_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/image_staging.h"
#include "platform/random_bytes.h"
#include "platform/stdio_file.h"
#include "platform/temp_file_host.h"

namespace {

const std::size_t kPathRoom = 259;
const int kAttempts = 64;

// Others may write it and it is not sticky: a file made there could be
// renamed away or replaced by anyone. Others are every user, or the
// directory's group when someone else owns it (a group of our own
// directory is the owner's choice, as a group-writable home is).
bool Unsafe(const struct stat& st) {
  const bool others_write =
      (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_uid != geteuid());
  return others_write && (st.st_mode & S_ISVTX) == 0;
}

// Creates <native_dir>/<prefix><6 random characters>; answers the open
// descriptor (-1 on failure) and the file's own name. A temporary directory
// open to others (shared) is refused; a database's own directory is taken as
// it is, since whoever may write there may replace the database itself.
int MakeIn(const std::string& native_dir, const char* prefix, bool shared, std::string* made) {
  struct stat st;
  if (stat(native_dir.empty() ? "/" : native_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      (shared && Unsafe(st)))
    return -1;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string dir = native_dir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    unsigned char random[6];
    if (!PlatformRandomBytes(random, sizeof random)) return -1;
    std::string name = prefix;
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    const std::string full = dir + name;
    if (full.size() > kPathRoom) return -1;  // unusable in a path buffer
    const int fd = open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *made = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool ValidPrefix(const char* prefix) {
  return prefix && std::strlen(prefix) <= 8 && !std::strpbrk(prefix, "/\\");
}

// Makes the file in the first usable temporary directory: fd and full path.
int MakeTemp(const char* prefix, std::string* full) {
  if (!ValidPrefix(prefix)) return -1;
  const char* dirs[] = {getenv("TMP"), getenv("TMPDIR"), "/tmp"};
  for (const char* d : dirs) {
    if (!d || !*d) continue;
    std::string native;
    if (!DosPathToNative(d, &native)) continue;
    std::string name;
    const int fd = MakeIn(native, prefix, true, &name);
    if (fd < 0) continue;
    *full = native;
    if (full->empty() || full->back() != '/') *full += '/';
    *full += name;
    return fd;
  }
  return -1;
}

// Makes the file beside `beside`: fd, its DOS-form name and its host path.
int MakeBeside(const char* beside, const char* prefix, std::string* out, std::string* host) {
  if (!beside || !ValidPrefix(prefix)) return -1;
  char dir[260];
  PlatformDirectoryOf(beside, dir);
  std::string native;
  if (!DosPathToNative(dir[0] ? dir : ".", &native)) return -1;
  if (native.empty()) native = "/";
  // Named after the file it stands beside, so that a leftover of a killed
  // run can be told from another database's files in the same directory.
  const std::string tagged = std::string(beside + std::strlen(dir)) + "." + prefix;
  std::string name;
  const int fd = MakeIn(native, tagged.c_str(), false, &name);
  if (fd < 0) return -1;
  *host = native;
  if (host->back() != '/') *host += '/';
  *host += name;
  *out = std::string(dir) + name;
  if (out->size() > kPathRoom) {
    close(fd);
    unlink(host->c_str());
    return -1;
  }
  return fd;
}

}  // namespace

// An anonymous file's name goes at once: the file is reached only through
// its descriptor.
intptr_t HostMakeTemp(const char* prefix, bool anonymous, std::string* made) {
  std::string full;
  const int fd = MakeTemp(prefix, &full);
  if (fd < 0) return -1;
  if (anonymous) {
    unlink(full.c_str());
    full.clear();
  }
  *made = full;
  return fd;
}

void HostCloseTemp(intptr_t handle) { close(static_cast<int>(handle)); }

std::FILE* HostTempStreamOf(intptr_t handle) {
  const int fd = static_cast<int>(handle);
  std::FILE* f = fdopen(fd, "w+b");
  if (!f) close(fd);
  return f;
}

// The answer keeps the form of `beside`: beside a DOS path it is a DOS path
// in the same directory, so that it can replace that file by a rename.
int HostTempFileBeside(const char* beside, const char* prefix, char* out) {
  if (beside && OnImageDrive(beside)) return StagedTempBeside(beside, prefix, out);
  std::string name, host;
  const int fd = MakeBeside(beside, prefix, &name, &host);
  if (fd < 0) return 0;
  close(fd);
  std::strcpy(out, name.c_str());
  return 1;
}

std::FILE* HostTempStreamBeside(const char* beside, const char* prefix, char* out) {
  if (beside && OnImageDrive(beside)) {
    // A name staged beside a file of a disk image, standing for a host file.
    std::string native;
    if (!StagedTempBeside(beside, prefix, out) || !StagedNative(out, &native)) return nullptr;
    std::FILE* f = std::fopen(native.c_str(), "wb");
    if (!f) {
      StagedRemove(out);
      out[0] = 0;
    }
    return f;
  }
  std::string name, host;
  const int fd = MakeBeside(beside, prefix, &name, &host);
  if (fd < 0) return nullptr;
  std::FILE* f = HostTempStreamOf(fd);
  if (!f) {
    unlink(host.c_str());
    return nullptr;
  }
  std::strcpy(out, name.c_str());
  return f;
}

int TempDirectoryState(char* dir) {
  const char* chosen = nullptr;
  for (const char* d : {getenv("TMP"), getenv("TMPDIR")})
    if (!chosen && d && *d) chosen = d;
  if (!chosen) chosen = "/tmp";
  std::strncpy(dir, chosen, 259);
  dir[259] = 0;
  std::string native;
  struct stat st;
  if (!DosPathToNative(chosen, &native) || stat(native.empty() ? "/" : native.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode) || access(native.empty() ? "/" : native.c_str(), W_OK | X_OK) != 0)
    return TEMP_DIR_MISSING;
  return Unsafe(st) ? TEMP_DIR_UNSAFE : TEMP_DIR_OK;
}

bool NativeOpenToOthers(const struct stat& st) { return Unsafe(st); }
