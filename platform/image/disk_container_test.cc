/*
 * Builds image files in memory and checks how InspectImage names them, which bytes ImageDisk gives
 * out, and how a qcow header's backing name is read and judged. Footer makes valid VHD footers,
 * which the tests append, put in front or damage. Inspect and the other tests wrap such bytes in a
 * MemorySource, so no file on disk is needed.
 */
#include "platform/image/disk_container.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/image/memory_source.h"

namespace {

// Overwrites four bytes in place, so s must already reach to at + 4.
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
  // The checksum field is still zero at this point, so summing all 512 bytes equals the sum that
  // leaves the field out.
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
  // 4608 bytes go in, and the 512 of the footer are taken off the size.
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
  // Byte 100 lies outside the signature, the disk type and the checksum field, so the footer is
  // still recognised and fails by its sum alone.
  damaged[100] ^= 1;
  // Zeros match no header signature, so the rows that begin with body are decided by their footer.
  const std::string body(4096, '\0');
  struct Case {
    std::string bytes;
    ImageContainer container;
    const char* name;
    const char* format;  // what a container reader is told
  };
  // The explicit lengths keep the zero bytes of the version field, at which a plain literal would
  // end. The footer of type 7 has a correct checksum and is refused for its type.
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
    // Open gives no disk for any of these, yet must still say which container it found.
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
  // The 4 + 4092 bytes in front put the footer-like sector at 4096.
  ASSERT_TRUE(served->ReadAt(4096, tail, sizeof tail));
  EXPECT_EQ(std::string(tail, 8), "conectix");
  // One byte is left and two are asked for: the read is refused whole, not shortened.
  EXPECT_FALSE(served->ReadAt(disk.size() - 1, tail, 2));
  EXPECT_FALSE(ImageDisk::Served(nullptr));
}

TEST(DiskContainer, TheBackingFileAQcowHeaderNamesIsReadWithinTheFile) {
  // magic, version, the name's offset (64 bits) and size (32), big-endian.
  auto header = [](uint32_t version, uint64_t offset, uint32_t size) {
    std::string h("QFI\xfb", 4);
    // Padding to 512 bytes makes the text that a case appends start at offset 512.
    h.resize(512, '\0');
    PutBig32(h, 4, version);
    PutBig32(h, 8, uint32_t(offset >> 32));
    PutBig32(h, 12, uint32_t(offset));
    PutBig32(h, 16, size);
    return h;
  };
  struct Case {
    const char* what;
    std::string bytes;
    ImageContainer container;
    bool reads;
    const char* name;
  };
  // Held in a variable because the table keeps a pointer from its c_str().
  const std::string json = "json:{\"driver\":\"nbd\",\"server.host\":\"10.0.0.1\"}";
  // Ten bytes at 512 end exactly at the end of the file and read; eleven do not. The name of 1024
  // bytes lies within its file and fails by the length limit alone. Offset 1 << 32 has a low half
  // of zero, so dropping the high half would pass it off as no backing file.
  const Case cases[] = {
      {"no backing file", header(3, 0, 0), IMAGE_QCOW2, true, ""},
      {"qcow2", header(3, 512, 10) + "base.qcow2", IMAGE_QCOW2, true, "base.qcow2"},
      {"qcow", header(1, 512, 4) + "base", IMAGE_QCOW, true, "base"},
      {"options for qemu", header(3, 512, uint32_t(json.size())) + json, IMAGE_QCOW2, true, json.c_str()},
      {"a name past the file's end", header(3, 512, 11) + "base.qcow2", IMAGE_QCOW2, false, ""},
      {"a name of 1024 bytes", header(3, 512, 1024) + std::string(1024, 'a'), IMAGE_QCOW2, false, ""},
      {"an offset of more than 32 bits", header(3, 1ull << 32, 4) + "base", IMAGE_QCOW2, false, ""},
      {"another kind has none", "KDMV" + std::string(1020, '\0'), IMAGE_VMDK, true, ""},
  };
  for (const Case& c : cases) {
    MemorySource file(c.bytes);
    // The old text shows whether a case without a backing file really clears the name.
    std::string name = "left over";
    EXPECT_EQ(ImageBackingFile(file, c.container, &name), c.reads) << c.what;
    // After a refusal the contents of name are not promised, so they are not compared.
    if (c.reads) {
      EXPECT_EQ(name, c.name) << c.what;
    }
  }
}

TEST(DiskContainer, ABackingNameWithAProtocolIsNoFileOfThisMachine) {
  // A ':' after the first '/' belongs to a file name, as in "./a:b"; in "a:b/c" it comes first and
  // marks a protocol.
  for (const char* local : {"base.qcow2", "/srv/vm/base.qcow2", "./a:b", "../images/x:y.qcow2", ""})
    EXPECT_FALSE(BackingNameIsLocation(local)) << local;
  for (const char* location :
       {"json:{\"driver\":\"null-co\"}", "nbd:localhost:10809", "http://host/disk.qcow2", "a:b/c", "file:x"})
    EXPECT_TRUE(BackingNameIsLocation(location)) << location;
}
