// What kind of disk a block device is, from its place in sysfs.
#pragma once

// Whether the resolved sysfs path of a block device (the target of
// /sys/dev/block/MAJOR:MINOR) is a disk a hypervisor offers: virtio or Xen.
// Such a disk says "rotational" by default, whatever stores it, so the flag
// tells nothing there; several reads at once pay on it as on a solid-state
// disk (measured: a cold walk of 50,000 files on a virtio disk took 0.39 of
// a single reader's time with four readers).
bool IsParavirtualDiskPath(const char* sysfs_device_path);
