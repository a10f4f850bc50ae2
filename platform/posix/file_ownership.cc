#include "platform/file_ownership.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/host_path.h"
#include "platform/image/fat_volume.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/native_ops.h"

int GetFileOwnership(const char* path, FileOwnership* out) {
  if (path && out && OnImageDrive(path)) {
    // A file of a disk image's FAT volume: its attributes, as a Windows
    // file's (no owner).
    FatEntry entry;
    if (!ImageEntryOf(path, &entry) || entry.IsDirectory()) return 0;
    out->mode = entry.attributes & (kFatReadOnly | kFatHidden | kFatSystem | kFatArchive);
    out->owner = -1;
    out->group = -1;
    return 1;
  }
  std::string native;
  struct stat st;
  if (!path || !out || !DosPathToNative(path, &native) || native.empty() || lstat(native.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return 0;
  out->mode = static_cast<unsigned>(st.st_mode & 07777);
  out->owner = static_cast<long>(st.st_uid);
  out->group = static_cast<long>(st.st_gid);
  return 1;
}

int SetFileOwnership(const char* path, const FileOwnership& o) {
  std::string native;
  if (!path || !DosPathToNative(path, &native) || native.empty()) return 0;
  // Owner and group first: changing them may clear the set-id bits, which
  // the mode then puts back where they belong.
  if (o.owner >= 0 && o.group >= 0 &&
      lchown(native.c_str(), static_cast<uid_t>(o.owner), static_cast<gid_t>(o.group)) != 0 && o.group >= 0) {
    // The group alone, where the owner could not be given; the mode is set
    // whether or not it could.
    const int group_given = lchown(native.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(o.group));
    (void)group_given;
  }
  return chmod(native.c_str(), static_cast<mode_t>(o.mode)) == 0 ? 1 : 0;
}

int OpenToOthers(const char* path, char* which) {
  char full[260];
  if (!path || !HostFullPath(path, full)) return 0;  // no such directory: nothing there to replace
  auto found = [which](const std::string& p) {
    std::strncpy(which, p.c_str(), 259);
    which[259] = 0;
    return 1;
  };
  struct stat st;
  if (stat(full, &st) == 0 && !S_ISDIR(st.st_mode)) {
    st.st_mode &= ~static_cast<mode_t>(S_ISVTX);  // stickiness protects a directory's entries only
    if (NativeOpenToOthers(st)) return found(full);
  }
  // The directories from the one the file lies in up to the root, resolved,
  // so that a link on the way is judged by the directory it leads to.
  std::string up = full;
  do {
    const std::string::size_type at = up.rfind('/');
    up = at == 0 ? "/" : up.substr(0, at);
    if (stat(up.c_str(), &st) == 0 && NativeOpenToOthers(st)) return found(up);
  } while (up != "/");
  return 0;
}
