// The places DiskInUse reads the system's state from, so that a test can
// give it a fixture in their stead: the loop devices' directory
// (/sys/block), the device numbers' directory (/sys/dev/block) and the mount
// table (/proc/self/mountinfo).
#pragma once

#include <string>

#include "platform/disk_in_use.h"

struct DiskUseRoots {
  std::string sys_block = "/sys/block";
  std::string sys_dev_block = "/sys/dev/block";
  std::string mountinfo = "/proc/self/mountinfo";
};

DiskUse DiskInUseUnder(const char* native_path, int fd, const DiskUseRoots& roots);
