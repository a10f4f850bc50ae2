// qemu-img map of a container file: which extents of its disk are plain
// bytes of the file itself (platform/image/container_map.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/container_map.h"

// The extents of the image native, in format, that lie in the file itself;
// empty when qemu-img is missing, fails, says too much (a hostile image's
// millions of extents) or its answer does not hold together. Only while
// this program's own server holds qemu's lock on the image does the answer
// stay true: no one else writes it meanwhile.
std::vector<ContainerExtent> QemuImgMap(const std::string& native, const char* format, uint64_t disk_size,
                                        uint64_t file_size);
