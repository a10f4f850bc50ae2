#include "platform/drive_type.h"

#include <windows.h>

#include <cctype>
#include <string>

#include "platform/win32/drive_redirect.h"

unsigned GetDriveKind(const char* root) {
  if (!root || !std::isalpha(static_cast<unsigned char>(root[0])) || root[1] != ':')
    return DRIVE_KIND_NO_ROOT_DIR;
  char drive_root[4] = {root[0], ':', '\\', 0};
  std::string room;
  const char* asked = W32Path(drive_root, &room);
  if (asked != drive_root) {
    // A redirected letter is of the kind of the drive its directory is on,
    // when that directory is there.
    char volume[MAX_PATH];
    const DWORD attributes = GetFileAttributesA(asked);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !GetVolumePathNameA(asked, volume, sizeof volume))
      return DRIVE_KIND_NO_ROOT_DIR;
    return GetDriveTypeA(volume);
  }
  return GetDriveTypeA(drive_root);
}
