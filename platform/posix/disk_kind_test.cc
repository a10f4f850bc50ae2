/*
 * Checks IsParavirtualDiskPath against a table of virtio, Xen, SATA and NVMe paths, with an empty
 * and a null path besides.
 */
#include "platform/posix/disk_kind.h"

#include <gtest/gtest.h>

TEST(DiskKind, ParavirtualDisksAreToldFromTheirPlaceInSysfs) {
  struct Case {
    const char* path;
    bool paravirtual;
  } const cases[] = {
      {"/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", true},
      {"/sys/devices/pci0000:00/0000:00:04.0/virtio2/block/vdb/vdb1", true},
      {"/sys/devices/vbd-51712/block/xvda", true},
      {"/sys/devices/platform/xen-blkfront/block/xvdb", true},
      {"/sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", false},
      {"/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", false},
      {"", false},
      {nullptr, false},
  };
  // The message replaces a null path with a word, because a null character pointer must not be
  // streamed.
  for (const Case& c : cases)
    EXPECT_EQ(IsParavirtualDiskPath(c.path), c.paravirtual) << (c.path ? c.path : "null");
}
