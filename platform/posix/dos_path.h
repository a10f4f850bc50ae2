// DOS paths on a POSIX host. Inside the program every path is a DOS path
// ("C:\DOS\X.COM", '\' the separator, case-insensitive). Here, and only
// here, they become host paths:
//
// - SENTRINE_DRIVES maps drive letters to directories, "C=/;D=/srv/winroot"
//   (letters in either case, entries separated by ';'). Unset, it is "C=/".
//   A path "X:..." on a mapped letter becomes the mapped directory plus the
//   rest; "X:..." on an unmapped letter has no host path.
// - An entry "C=0x80#1" puts the letter on partition 1 of the disk that
//   SENTRINE_DISKS maps as drive 0x80 (MBR slots 1-4, logical drives from 5
//   in chain order, GPT entry N, 0 a disk without a partition table): such
//   a letter has no host path; the image volume answers for it
//   (platform/posix/image_drives.h).
// - Each component is looked up exactly first and, when that fails,
//   case-insensitively (ASCII) in its directory, first match wins; a
//   component that matches nothing is kept as given (a file to be created).
// - '.' and '..' are resolved by name and never climb above the mapped
//   directory, as on DOS, where C:\..\X is C:\X. Both '\' and '/' separate.
// - Any other path is a host path; '\' in it is read as '/'.
//
// The environment is read on every call, so a test that changes
// SENTRINE_DRIVES or SENTRINE_DISKS with setenv sees the change at once;
// there is nothing to reload.
#pragma once

#include <string>

// The host path for a DOS or host path; false when it has none (an unmapped
// drive letter or a null path).
bool DosPathToNative(const char* path, std::string* native);
// The directory mapped to a drive letter (either case), without a trailing
// '/' unless it is "/"; false when the letter is not mapped.
bool DriveDirectory(char letter, std::string* dir);
// The disk number and partition a letter is mapped onto ("C=0x80#1"); false
// when the letter is unmapped or mapped to a directory.
bool DrivePartition(char letter, unsigned* disk, unsigned* partition);
// Nonzero when path has the DOS drive form "X:...".
int HasDriveLetter(const char* path);
