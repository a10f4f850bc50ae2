#include "platform/disk_in_use.h"

// Windows refuses a raw write to a volume that is mounted and in use, and
// the images the tests redirect drives to are opened with share modes.
DiskUse DiskInUse(const char*, int) { return DISK_FREE; }
