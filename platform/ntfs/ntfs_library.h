// The headers of libntfs-3g. They expect the system headers their build
// configuration included first (struct stat, struct timespec, va_list), and
// are C.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

extern "C" {
#include <ntfs-3g/types.h>
// Keep the order: later headers use what the earlier ones declare.
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/logfile.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/volume.h>
}
// The library's own min and max macros would break the C++ headers that
// follow.
#undef min
#undef max
