// The geometry of a hard disk from hostile first sectors: the input is the
// disk's first sector, then (when there is more) the volume's boot sector.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <cstring>

#include "platform/disk_geometry.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char mbr[512] = {}, boot[512] = {};
  std::memcpy(mbr, data, size < 512 ? size : 512);
  const bool has_boot = size > 512;
  if (has_boot) std::memcpy(boot, data + 512, size - 512 < 512 ? size - 512 : 512);
  const GeometryAnswer a = InferDiskGeometry(mbr, has_boot ? boot : nullptr);
  Check(a.geometry.heads >= 1 && a.geometry.heads <= 255);
  Check(a.geometry.sectors >= 1 && a.geometry.sectors <= 63);
  Check(!(a.table_disagrees && a.source == GEOMETRY_FROM_TABLE));
  // The volume's start has an address under the answer, and it names the
  // same block again.
  const uint32_t lba = GeometryBootSectorLba(mbr);
  unsigned c = 0, h = 0, s = 0;
  if (LbaToChs(a.geometry, lba, &c, &h, &s)) {
    uint64_t back = 0;
    Check(ChsToLba(a.geometry, c, h, s, &back) && back == lba);
  }
  return 0;
}
