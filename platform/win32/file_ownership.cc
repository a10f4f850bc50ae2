// On Windows a new copy inherits its directory's security; what a repaired
// file keeps of the file it replaces are its attributes (read-only, hidden,
// system, archive), held in the mode field.
#include "platform/file_ownership.h"

#include <windows.h>

#include <string>

#include "platform/win32/drive_redirect.h"

namespace {
const DWORD kKept =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
}  // namespace

int GetFileOwnership(const char* path, FileOwnership* out) {
  if (!path || !out) return 0;
  std::string room;
  const DWORD attributes = GetFileAttributesA(W32Path(path, &room));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  out->mode = attributes & kKept;
  out->owner = out->group = -1;
  return 1;
}

int SetFileOwnership(const char* path, const FileOwnership& ownership) {
  if (!path) return 0;
  std::string room;
  const DWORD attributes = ownership.mode & kKept;
  return SetFileAttributesA(W32Path(path, &room), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) ? 1 : 0;
}

int OpenToOthers(const char* path, char* which) {
  (void)path;
  (void)which;
  return 0;
}
