// A test seam of the Win32 back end: a drive letter made to lead to a
// directory, as a substituted drive would, and a sector drive made to lead
// to a disk image file. Nothing but tests sets them; while none is set every
// path and device name reaches the platform as it is.
//
// Drive letters of a Wine prefix are shared by every process of it, so tests
// running side by side could not each give C: a fixture tree of their own:
// this redirection is the process's own.
#pragma once

#include <string>

// From now on "X:rest" (either case) is asked of the platform as dir plus
// rest; "X:" alone and "X:\" are dir's root. dir null or empty ends it.
void RedirectDrive(char letter, const char* dir);
// Sector-access drive number drive (0 A:, 0x80 + n hard disk n) is read from
// and written to image instead of the device; null or empty ends it. Such an
// image has the standard geometry of its kind of drive.
void RedirectSectorDrive(unsigned char drive, const char* image);
// Ends every redirection.
void RedirectNothing();

// The path to ask the platform for path: path itself unless its drive is
// redirected, else the redirected path, built in room.
const char* W32Path(const char* path, std::string* room);
// The image that stands for drive, or null.
const char* RedirectedSectorDrive(unsigned char drive);
