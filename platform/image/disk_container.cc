/*
 * Tells from the first and last bytes of an image file which container it is, and gives the disk
 * inside as a BlockSource. InspectImage looks at the head before the tail, and VhdKind judges a
 * VHD footer found at either end. ImageDisk::Open relies on that answer, while ImageDisk::Served
 * takes a disk that is already unpacked. Both read through one BlockWindow that starts at byte 0.
 */
#include "platform/image/disk_container.h"

#include <cstring>
#include <utility>

namespace {

const uint64_t kVhdFooter = 512;

uint32_t BigU32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t LittleU32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A VHD footer (or its copy at the start of a dynamic VHD): its disk type
// when the checksum, the one's complement of the sum of every other byte,
// holds; IMAGE_DAMAGED_VHD otherwise.
ImageContainer VhdKind(const unsigned char* footer) {
  uint32_t sum = 0;
  for (unsigned i = 0; i < kVhdFooter; ++i)
    if (i < 64 || i >= 68) sum += footer[i];
  if (~sum != BigU32(footer + 64)) return IMAGE_DAMAGED_VHD;
  switch (BigU32(footer + 60)) {
    case 2: return IMAGE_FIXED_VHD;
    case 3: return IMAGE_DYNAMIC_VHD;
    case 4: return IMAGE_DIFFERENCING_VHD;
    default: return IMAGE_DAMAGED_VHD;
  }
}

bool StartsWith(const unsigned char* data, const char* text) {
  return std::memcmp(data, text, std::strlen(text)) == 0;
}

}  // namespace

ImageContainer InspectImage(const BlockSource& file, uint64_t* disk_size) {
  const uint64_t size = file.Size();
  *disk_size = size;
  unsigned char head[512] = {0};
  // A file under 512 bytes skips the header checks, is too short for the footer check as well, and
  // so counts as raw.
  const bool has_head = size >= sizeof head && file.ReadAt(0, head, sizeof head);
  if (has_head) {
    // Version 1 is the older format; any other version is taken for qcow2.
    if (StartsWith(head, "QFI\xfb")) return BigU32(head + 4) == 1 ? IMAGE_QCOW : IMAGE_QCOW2;
    if (StartsWith(head, "KDMV") || StartsWith(head, "COWD") || StartsWith(head, "# Disk DescriptorFile"))
      return IMAGE_VMDK;
    if (StartsWith(head, "vhdxfile")) return IMAGE_VHDX;
    if (LittleU32(head + 0x40) == 0xBEDA107Fu) return IMAGE_VDI;
    // A dynamic VHD starts with a copy of its footer.
    if (StartsWith(head, "conectix")) {
      const ImageContainer kind = VhdKind(head);
      // A damaged copy at the start still means a dynamic VHD, since a fixed one keeps its footer
      // at the end only. A valid copy of the fixed type decides nothing, and the end of the file
      // is looked at instead.
      if (kind != IMAGE_FIXED_VHD) return kind == IMAGE_DAMAGED_VHD ? IMAGE_DYNAMIC_VHD : kind;
    }
  }
  unsigned char footer[kVhdFooter];
  if (size >= 2 * kVhdFooter && file.ReadAt(size - kVhdFooter, footer, sizeof footer) &&
      StartsWith(footer, "conectix")) {
    const ImageContainer kind = VhdKind(footer);
    // A file of 4608 bytes holds a disk of 4096. For the other kinds *disk_size stays the size of
    // the file.
    if (kind == IMAGE_FIXED_VHD) *disk_size = size - kVhdFooter;
    return kind;
  }
  return IMAGE_RAW;
}

const char* ImageContainerName(ImageContainer container) {
  switch (container) {
    case IMAGE_RAW: return "raw";
    case IMAGE_FIXED_VHD: return "fixed VHD";
    case IMAGE_DYNAMIC_VHD: return "dynamic VHD";
    case IMAGE_DIFFERENCING_VHD: return "differencing VHD";
    case IMAGE_DAMAGED_VHD: return "VHD with a damaged footer";
    case IMAGE_QCOW: return "qcow";
    case IMAGE_QCOW2: return "qcow2";
    case IMAGE_VMDK: return "VMDK";
    case IMAGE_VHDX: return "VHDX";
    case IMAGE_VDI: return "VDI";
  }
  // Reached only by a value outside the enum.
  return "unknown";
}

int ImageContainerReadable(ImageContainer container) {
  return container == IMAGE_RAW || container == IMAGE_FIXED_VHD;
}

const char* ImageContainerFormat(ImageContainer container) {
  switch (container) {
    case IMAGE_DYNAMIC_VHD: return "vpc";
    case IMAGE_QCOW: return "qcow";
    case IMAGE_QCOW2: return "qcow2";
    case IMAGE_VMDK: return "vmdk";
    case IMAGE_VHDX: return "vhdx";
    case IMAGE_VDI: return "vdi";
    // qemu reads a differencing VHD as if it had no parent: the blocks the
    // parent holds would read as zeros.
    case IMAGE_DIFFERENCING_VHD:
    case IMAGE_RAW:
    case IMAGE_FIXED_VHD:
    case IMAGE_DAMAGED_VHD: break;
  }
  return nullptr;
}

bool ImageBackingFile(const BlockSource& file, ImageContainer container, std::string* name) {
  name->clear();
  if (container != IMAGE_QCOW && container != IMAGE_QCOW2) return true;
  unsigned char head[20];
  if (file.Size() < sizeof head || !file.ReadAt(0, head, sizeof head)) return false;
  const uint64_t offset = (uint64_t(BigU32(head + 8)) << 32) | BigU32(head + 12);
  const uint32_t size = BigU32(head + 16);
  // A zero in either field means no backing file, which is a success with an empty name.
  if (offset == 0 || size == 0) return true;
  if (size > 1023 || offset > file.Size() || size > file.Size() - offset) return false;
  name->resize(size);
  // When this read fails, name has its full length but unspecified contents, so callers must go by
  // the answer.
  return file.ReadAt(offset, &(*name)[0], size) != 0;
}

int BackingNameIsLocation(const std::string& name) {
  const std::string::size_type colon = name.find(':');
  // Without a '/' find gives npos, the largest value, so "file:x" is a location. In "./a:b" the
  // '/' at 1 comes before the ':' at 3, so it is a file.
  return colon != std::string::npos && colon < name.find('/');
}

// disk_ keeps a reference to the object behind file_ or served_, so both must stay declared before
// it, and one of them must not be null.
ImageDisk::ImageDisk(std::unique_ptr<BlockSource> file, std::shared_ptr<const BlockSource> served,
                     uint64_t size)
    : file_(std::move(file)), served_(std::move(served)), disk_(file_ ? *file_ : *served_, 0, size) {}

std::unique_ptr<ImageDisk> ImageDisk::Open(std::unique_ptr<BlockSource> file, ImageContainer* container) {
  uint64_t size = 0;
  *container = file ? InspectImage(*file, &size) : IMAGE_RAW;
  // A null file also reports IMAGE_RAW, so callers must test the returned pointer and not the
  // container.
  if (!file || !ImageContainerReadable(*container)) return nullptr;
  return std::unique_ptr<ImageDisk>(new ImageDisk(std::move(file), nullptr, size));
}

std::unique_ptr<ImageDisk> ImageDisk::Served(std::shared_ptr<const BlockSource> disk) {
  if (!disk) return nullptr;
  const uint64_t size = disk->Size();
  return std::unique_ptr<ImageDisk>(new ImageDisk(nullptr, std::move(disk), size));
}
