/*
 * Classifies a root such as "C:\" by passing its drive number to QueryDrive and translating the
 * answer.
 */
#include "platform/drive_type.h"

#include <cctype>

#include "platform/disk.h"
#include "support/ascii_fold.h"

unsigned GetDriveKind(const char* root) {
  if (!root || !std::isalpha(static_cast<unsigned char>(root[0])) || root[1] != ':') {
    return DRIVE_KIND_NO_ROOT_DIR;
  }
  // A is 1, so 'c' folds to 'C' and gives 67 - 65 + 1 = 3.
  unsigned char number =
      static_cast<unsigned char>(AsciiUpper(static_cast<unsigned char>(root[0])) - 'A' + 1);
  switch (QueryDrive(number)) {
    case 0: return DRIVE_KIND_REMOVABLE;
    case 1: return DRIVE_KIND_FIXED;
    case 2: return DRIVE_KIND_REMOTE;
    default: return DRIVE_KIND_NO_ROOT_DIR;  // unmapped, or not a directory
  }
}
