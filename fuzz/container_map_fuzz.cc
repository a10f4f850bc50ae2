// The reader of qemu-img map's answer about a hostile container: every
// extent it takes must be the named file's, in order, and inside both the
// disk and the file, since the program then reads those bytes of the file
// directly.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image/container_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint64_t disk = 1u << 26, file = 1u << 22;
  std::vector<ContainerExtent> extents;
  if (!ParseContainerMap(text, "disk.qcow2", disk, file, &extents)) {
    if (!extents.empty()) std::abort();
    return 0;
  }
  uint64_t end = 0;
  for (const ContainerExtent& e : extents) {
    if (e.length == 0 || e.start < end || e.start + e.length > disk || e.file_offset + e.length > file)
      std::abort();
    end = e.start + e.length;
  }
  return 0;
}
