#include "platform/image/disk_container.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/image/memory_source.h"

namespace {

void PutBig32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

// A VHD footer of the given disk type with its checksum.
std::string Footer(uint32_t disk_type, uint64_t disk_size) {
  std::string f(512, '\0');
  f.replace(0, 8, "conectix");
  PutBig32(f, 48, uint32_t(disk_size >> 32));
  PutBig32(f, 52, uint32_t(disk_size));
  PutBig32(f, 60, disk_type);
  uint32_t sum = 0;
  for (unsigned char c : f) sum += c;
  PutBig32(f, 64, ~sum);
  return f;
}

ImageContainer Inspect(const std::string& bytes, uint64_t* disk_size) {
  MemorySource file(bytes);
  return InspectImage(file, disk_size);
}

}  // namespace

TEST(DiskContainer, AFixedVhdIsItsBytesWithoutTheFooter) {
  const std::string disk(4096, 'd');
  uint64_t size = 0;
  EXPECT_EQ(Inspect(disk + Footer(2, 4096), &size), IMAGE_FIXED_VHD);
  EXPECT_EQ(size, 4096u);
  EXPECT_EQ(Inspect(disk, &size), IMAGE_RAW);
  EXPECT_EQ(size, 4096u);

  ImageContainer found;
  std::unique_ptr<ImageDisk> image =
      ImageDisk::Open(std::unique_ptr<BlockSource>(new MemorySource(disk + Footer(2, 4096))), &found);
  ASSERT_TRUE(image);
  EXPECT_EQ(found, IMAGE_FIXED_VHD);
  EXPECT_EQ(image->Size(), 4096u);
  char c = 0;
  EXPECT_EQ(image->ReadAt(4095, &c, 1), 1);
  EXPECT_EQ(c, 'd');
  EXPECT_EQ(image->ReadAt(4096, &c, 1), 0);  // the footer is not part of the disk
}

TEST(DiskContainer, OtherContainersAreNamedAndRefused) {
  std::string damaged = Footer(2, 4096);
  damaged[100] ^= 1;
  const std::string body(4096, '\0');
  struct Case {
    std::string bytes;
    ImageContainer container;
    const char* name;
    const char* format;  // what a container reader is told
  };
  const Case cases[] = {
      {std::string("QFI\xfb\0\0\0\3", 8) + body, IMAGE_QCOW2, "qcow2", "qcow2"},
      {std::string("QFI\xfb\0\0\0\1", 8) + body, IMAGE_QCOW, "qcow", "qcow"},
      {"KDMV" + body, IMAGE_VMDK, "VMDK", "vmdk"},
      {"# Disk DescriptorFile\n" + body, IMAGE_VMDK, "VMDK", "vmdk"},
      {"vhdxfile" + body, IMAGE_VHDX, "VHDX", "vhdx"},
      {std::string(0x40, ' ') + std::string("\x7f\x10\xda\xbe", 4) + body, IMAGE_VDI, "VDI", "vdi"},
      {Footer(3, 1 << 20) + body + Footer(3, 1 << 20), IMAGE_DYNAMIC_VHD, "dynamic VHD", "vpc"},
      {Footer(4, 1 << 20) + body + Footer(4, 1 << 20), IMAGE_DIFFERENCING_VHD, "differencing VHD", nullptr},
      {body + damaged, IMAGE_DAMAGED_VHD, "VHD with a damaged footer", nullptr},
      {body + Footer(7, 4096), IMAGE_DAMAGED_VHD, "VHD with a damaged footer", nullptr},
  };
  for (const Case& c : cases) {
    uint64_t size;
    EXPECT_EQ(Inspect(c.bytes, &size), c.container) << c.name;
    EXPECT_STREQ(ImageContainerName(c.container), c.name);
    if (c.format)
      EXPECT_STREQ(ImageContainerFormat(c.container), c.format) << c.name;
    else
      EXPECT_EQ(ImageContainerFormat(c.container), nullptr) << c.name;
    ImageContainer found;
    EXPECT_FALSE(ImageDisk::Open(std::unique_ptr<BlockSource>(new MemorySource(c.bytes)), &found)) << c.name;
    EXPECT_EQ(found, c.container) << c.name;
  }
}

TEST(DiskContainer, AServedDiskIsReadWholeFromItsFirstByte) {
  EXPECT_EQ(ImageContainerFormat(IMAGE_RAW), nullptr);
  EXPECT_EQ(ImageContainerFormat(IMAGE_FIXED_VHD), nullptr);
  // What a container reader serves is the disk itself: no footer is cut
  // off, even where its last sector looks like one.
  const std::string disk = "boot" + std::string(4092, 'x') + Footer(2, 4096);
  std::unique_ptr<ImageDisk> served = ImageDisk::Served(std::make_shared<MemorySource>(disk));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->Size(), disk.size());
  char head[4], tail[8];
  ASSERT_TRUE(served->ReadAt(0, head, sizeof head));
  EXPECT_EQ(std::string(head, 4), "boot");
  ASSERT_TRUE(served->ReadAt(4096, tail, sizeof tail));
  EXPECT_EQ(std::string(tail, 8), "conectix");
  EXPECT_FALSE(served->ReadAt(disk.size() - 1, tail, 2));
  EXPECT_FALSE(ImageDisk::Served(nullptr));
}
