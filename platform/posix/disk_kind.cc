/*
 * Searches a sysfs path for virtio and Xen marks; a null path answers false.
 */
#include "platform/posix/disk_kind.h"

#include <cstring>
#include <initializer_list>

bool IsParavirtualDiskPath(const char* sysfs_device_path) {
  if (!sysfs_device_path) return false;
  for (const char* mark : {"/virtio", "/xen", "/vbd-"})
    if (std::strstr(sysfs_device_path, mark)) return true;
  return false;
}
