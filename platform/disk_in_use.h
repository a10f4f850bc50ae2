// Whether a disk may be written now. A sector written while something else
// uses the disk is lost or does harm: a file system that has it mounted
// writes its cached copy back over the repair, and a virtual machine running
// from an image sees its disk change under it. Every write to a disk image or
// device (sector repair, image writes) asks first.
#pragma once

enum DiskUse {
  DISK_FREE = 0,
  DISK_ON_LOOP_DEVICE = 1,  // the image is attached to a loop device
  DISK_MOUNTED = 2,         // the device, or one of its partitions, is mounted
  DISK_LOCKED = 3,          // another process (or open file) holds a lock on it
};

// What keeps the disk image or block device at native_path from being
// written, or DISK_FREE. fd, when not -1, is the open descriptor the write
// goes through: a write lock on the whole file is taken on it and held until
// it is closed, and a lock held elsewhere answers DISK_LOCKED; with -1 the
// locks are only looked at. A path that cannot be examined answers DISK_FREE
// (the write then fails on its own). Windows answers DISK_FREE: there the
// system itself refuses to write a volume that is in use.
DiskUse DiskInUse(const char* native_path, int fd);
