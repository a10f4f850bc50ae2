// Where a container's disk lies in the container file itself: the extents
// that qemu-img map reports as plain data of that very file (no zeros, no
// backing file, nothing compressed, encrypted or in an external data file).
// Such bytes are read with positioned reads of the file, as a raw image's
// are; every other byte of the disk comes from the container's server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ContainerExtent {
  uint64_t start = 0;  // in the disk
  uint64_t length = 0;
  uint64_t file_offset = 0;  // in the container file
};

// The extents of qemu-img map's human output ("Offset Length Mapped to
// File", the numbers in hexadecimal with 0x or a lone 0) whose file is
// file_name, in order. False, with nothing in *out, when a line does not
// read, an extent leaves the disk (disk_size) or the file (file_size), or
// the extents are out of order or overlap: then no byte is read from the
// file directly.
bool ParseContainerMap(const std::string& text, const std::string& file_name, uint64_t disk_size,
                       uint64_t file_size, std::vector<ContainerExtent>* out);
