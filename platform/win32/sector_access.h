// The two ways of transferring one absolute sector on Win32, behind rwabs
// (platform/disk.h): through the kit's library rwabs32.dll (the Windows 95
// kind) and through the disk and volume devices (Windows NT).
#pragma once

// The library's export "rwabs32": the six arguments in this order, the
// callee removing them; 0 for a successful one-sector transfer.
typedef int(__stdcall* RWABS32_EXPORT)(unsigned char rw, unsigned char drive, unsigned short cylinder,
                                       unsigned short head, unsigned short sector, unsigned char* buffer);

// Same arguments and answer as rwabs. 99 when the library or its export is
// missing, or "RWABS_MUTEX" cannot be had.
int WIN95rwabs(unsigned char rw, unsigned char drive, unsigned short cylinder, unsigned short head,
               unsigned short sector, unsigned char* buffer);
// "\\.\PhysicalDriveN" for drive 0x80 + N, "\\.\A:" to "\\.\C:" for 0 to
// 2; the platform's error code when the device cannot be opened or the
// transfer fails.
int NTrwabs(unsigned char rw, unsigned char drive, unsigned short cylinder, unsigned short head,
            unsigned short sector, unsigned char* buffer);

// Bytes a caller's sector buffer holds: every caller passes this much, so a
// device with larger sectors is refused rather than overrun.
const unsigned kSectorBufferBytes = 2048;
