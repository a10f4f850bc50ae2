// The kind of a drive, by its root ("C:\"), with the values of the Win32
// drive types.
#pragma once

enum DRIVE_KIND {
  DRIVE_KIND_UNKNOWN = 0,
  DRIVE_KIND_NO_ROOT_DIR = 1,  // no such drive
  DRIVE_KIND_REMOVABLE = 2,
  DRIVE_KIND_FIXED = 3,
  DRIVE_KIND_REMOTE = 4,
  DRIVE_KIND_CDROM = 5,
  DRIVE_KIND_RAMDISK = 6,
};

// The kind of the drive whose root is root (its first three characters
// count, "C:\"). On POSIX a letter SENTRINE_DRIVES does not map, or maps to
// no directory, has no root directory.
unsigned GetDriveKind(const char* root);
