// Whole drives and absolute sectors. On POSIX, drive letters come from
// SENTRINE_DRIVES (platform/posix/dos_path.h) and sector drives from
// SENTRINE_DISKS (platform/posix/sector_map.h); both are read on every call.
#pragma once

// Nonzero when at least one entry matches name ('*' and '?' in the last part).
int Exist(const char* name);
// Letter number (1 = A:): 0 removable, 1 fixed, 2 remote, 3 anything else.
unsigned short QueryDrive(unsigned char drive);
// Splits into directory (with trailing separator), base name and ".ext".
// Each output needs 260 bytes.
void FSplit(const char* path, char* dir, char* name, char* ext);
// Free bytes and capacity of a drive (letter number), 32-bit products; 0 when
// the drive cannot be asked.
unsigned long DiskFree(char drive);
unsigned long DiskSize(char drive);
// The kinds of Win32 system GetWin32Type tells apart.
enum WIN32_TYPE {
  WIN32_TYPE_NT = 1,  // Windows NT, and every POSIX host
  WIN32_TYPE_WIN32S = 2,
  WIN32_TYPE_WIN95 = 3,
};
// The WIN32_TYPE of the running system; copies at most len - 1 characters of
// the kind's name into text when text is not null.
int GetWin32Type(char* text, unsigned char len);
// Whether the Repair button may be offered: the back end can rewrite files
// and sectors safely.
int CanRepair();
// rw 2 reads, 3 writes one sector of drive (0 A:, 1 B:, 2 C:, 0x80+n disk n)
// at cylinder/head/sector (sector from 1). 0 on success, nonzero otherwise;
// any other rw transfers nothing and answers 0. A sector outside the drive's
// geometry or beyond the end of its device or image is refused, never
// transferred; so is a write to a disk in use (SectorDriveInUse).
int rwabs(unsigned char rw, unsigned char drive, unsigned short cylinder, unsigned short head,
          unsigned short sector, unsigned char* buffer);
// The heads and sectors per track rwabs addresses drive with: 1 with them,
// 0 when they cannot be told (no such drive, or the Windows 95 kind, whose
// sector library keeps its own).
int SectorGeometry(unsigned char drive, unsigned* heads, unsigned* sectors);
// Why drive must not be written now: a DiskUse (platform/disk_in_use.h),
// 0 when nothing keeps it from being written.
int SectorDriveInUse(unsigned char drive);
// 1 when sector drives are disk images or devices a mapping names (POSIX),
// so an unreadable one is unmapped or missing; 0 when they are the machine's
// own disks, which need administrator rights (Windows).
int SectorDrivesAreMapped();
