// The environment of a test, the same on every platform: variables, the
// drive letters that lead to fixture trees, the disk images that stand
// behind sector drives, and the DOS search path.
#pragma once

#include <string>

void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// Drive letters to directories, "C=/dir;D=/other" (empty: none). On POSIX
// this is SENTRINE_DRIVES; on Windows the back end's own redirection
// (platform/win32/drive_redirect.h), as drive letters there are shared by
// the processes of a machine.
void SetDrives(const std::string& mapping);
// Sector drives to images, "0x80=/disk.img;0=/floppy.img" (empty: none),
// with the standard geometries. On POSIX SENTRINE_DISKS; on Windows both the
// NT kind's redirection and the setting of the kit's library rwabs32.dll
// (RWABS32_DISKS), so both kinds read the same images.
void SetDisks(const std::string& mapping);
// The DOS search path of the checked system (SENTRINE_PATH on POSIX, PATH on
// Windows); empty unsets it.
void SetSearchPath(const std::string& text);
// Sets a file's last write time (seconds since 1970, UTC).
bool SetFileTime(const std::string& native, long long when);
