// The partition map and the container check with a hostile disk: the input
// is the disk (or image file) itself.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "platform/image/disk_container.h"
#include "platform/image/memory_source.h"
#include "platform/image/partition_map.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const MemorySource disk(std::string(reinterpret_cast<const char*>(data), size));

  uint64_t disk_size = 0;
  const ImageContainer container = InspectImage(disk, &disk_size);
  Check(disk_size <= size);
  Check(ImageContainerName(container)[0] != 0);
  // The backing file a qcow header names lies inside the image.
  std::string backing;
  if (ImageBackingFile(disk, container, &backing)) Check(backing.size() < 1024 && backing.size() <= size);

  PartitionMap map;
  Check(ReadPartitionMap(disk, &map) == 1);
  const uint64_t sectors = size / kSectorBytes;
  for (const Partition& p : map.partitions) {
    // Every partition lies inside the disk, and numbers are unique.
    Check(p.sectors > 0 && p.first_sector < sectors && p.sectors <= sectors - p.first_sector);
    Check(FindPartition(map, p.number) == &p);
    Check(!p.logical || p.number >= 5);
  }
  Check(map.partitions.size() <= 4 + kMaxLogicalDrives || map.scheme == SCHEME_GPT);
  const std::vector<const Partition*> order = DosLetterOrder(map);
  Check(order.size() <= map.partitions.size());
  for (const Partition* p : order) Check(p->kind == KIND_FAT || p->kind == KIND_NTFS);
  return 0;
}
