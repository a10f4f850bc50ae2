#include "platform/disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drive_type.h"
#include "platform/win32/sector_access.h"
#include "platform/win32/win32_testing.h"

namespace {

using W32DiskTest = Win32Scene;

TEST_F(W32DiskTest, DriveKindsAndSizes) {
  EXPECT_EQ(1, QueryDrive(3));  // C: leads to a directory on a fixed disk
  EXPECT_EQ(DRIVE_KIND_FIXED, GetDriveKind("C:\\"));
  EXPECT_EQ(3, QueryDrive(0));
  EXPECT_EQ(3, QueryDrive(27));
  EXPECT_GT(DiskSize(3), 0u);
  RedirectDrive('Q', dir.Native("gone").c_str());
  EXPECT_EQ(DRIVE_KIND_NO_ROOT_DIR, GetDriveKind("Q:\\"));
  EXPECT_EQ(DRIVE_KIND_NO_ROOT_DIR, GetDriveKind("?:\\"));
}

// The kind follows GetVersion's top bits; Repair is offered on the Windows
// 95 kind only.
TEST(W32Win32Type, FollowsTheVersionBits) {
  const DWORD v = GetVersion();
  const int expected = !(v & 0x80000000ul) ? 1 : (v & 0x40000000ul) ? 3 : 2;
  char text[32];
  EXPECT_EQ(expected, GetWin32Type(text, sizeof text));
  EXPECT_STREQ(expected == 1 ? "on Windows NT" : expected == 3 ? "on Windows 95" : "on Win32s", text);
  EXPECT_EQ(expected, GetWin32Type(nullptr, 0));
  EXPECT_EQ(expected, GetWin32Type(text, 4));
  EXPECT_STREQ("on ", text);
  EXPECT_EQ(expected == 3 ? 1 : 0, CanRepair());
  // The kind the Wine session was asked for, when it says.
  if (const char* kind = std::getenv("SENTRINE_WINE_KIND")) {
    EXPECT_EQ(std::string(kind) == "win95" ? 3 : 1, expected);
  }
}

// A hard disk image of 2 cylinders and a floppy image of 1, each sector
// filled with a byte of its own number.
class W32SectorTest : public Win32Scene {
 protected:
  void SetUp() override {
    Win32Scene::SetUp();
    MakeImage("disk.img", 2ull * 255 * 63);
    MakeImage("floppy.img", 2ull * 18 * 80);
    const std::string mapping = "0x80=" + dir.Native("disk.img") + ";0=" + dir.Native("floppy.img");
    SetDisks(mapping);
  }
  void MakeImage(const std::string& name, unsigned long long sectors) {
    std::ofstream out(dir.Native(name), std::ios::binary);
    std::vector<char> s(512);
    for (unsigned long long i = 0; i < sectors; ++i) {
      std::memset(s.data(), static_cast<int>(i % 251), s.size());
      out.write(s.data(), s.size());
    }
  }
  unsigned long long Lba(unsigned cyl, unsigned head, unsigned sector, unsigned heads, unsigned spt) {
    return (sector - 1) + spt * (head + heads * static_cast<unsigned long long>(cyl));
  }
};

typedef int (*Transfer)(unsigned char, unsigned char, unsigned short, unsigned short, unsigned short,
                        unsigned char*);

// An image on the NT kind's way is addressed by the geometry its partition
// table tells: here 16 heads, so cylinder 1 starts at block 1008.
TEST_F(W32SectorTest, TheNtKindAddressesAnImageByItsTablesGeometry) {
  {
    std::fstream f(dir.Native("disk.img"), std::ios::binary | std::ios::in | std::ios::out);
    const char entry[16] = {'\x80', 1, 1, 0, 6, 15, '\x3f', 19, 63, 0, 0, 0, '\x81', '\x4e', 0, 0};
    f.seekp(0x1BE);
    f.write(entry, sizeof entry);
    f.seekp(510);
    f.write("\x55\xaa", 2);
  }
  unsigned char buf[kSectorBufferBytes];
  ASSERT_EQ(0, NTrwabs(2, 0x80, 1, 0, 1, buf));
  EXPECT_EQ(Lba(1, 0, 1, 16, 63) % 251, buf[0]);
  ASSERT_EQ(0, NTrwabs(2, 0x80, 0, 15, 63, buf));
  EXPECT_EQ(Lba(0, 15, 63, 16, 63) % 251, buf[0]);
  EXPECT_NE(0, NTrwabs(2, 0x80, 0, 16, 1, buf)) << "no head 16 on a disk of 16 heads";
}

// Both ways reach the same sectors: the NT kind's on the image through the
// back end's redirection, the Windows 95 kind's through rwabs32.dll, which
// lies beside the test program.
TEST_F(W32SectorTest, BothWaysReadAndWriteTheSameSectors) {
  for (Transfer t : {static_cast<Transfer>(NTrwabs), static_cast<Transfer>(WIN95rwabs)}) {
    unsigned char buf[kSectorBufferBytes];
    // Cylinder 1, head 0, sector 1: byte offset 8225280.
    ASSERT_EQ(0, t(2, 0x80, 1, 0, 1, buf));
    EXPECT_EQ(8225280ull / 512 % 251, buf[0]);
    EXPECT_EQ(buf[0], buf[511]);
    ASSERT_EQ(0, t(2, 0, 0, 1, 18, buf));  // the floppy's geometry: 2 x 18
    EXPECT_EQ(Lba(0, 1, 18, 2, 18) % 251, buf[0]);
    std::memset(buf, 0xA5, 512);
    ASSERT_EQ(0, t(3, 0x80, 0, 0, 1, buf));
    std::memset(buf, 0, 512);
    ASSERT_EQ(0, t(2, 0x80, 0, 0, 1, buf));
    EXPECT_EQ(0xA5, buf[100]);
    const std::string image = dir.Read("disk.img");
    EXPECT_EQ(2ull * 255 * 63 * 512, image.size());
    EXPECT_EQ(std::string(512, '\xA5'), image.substr(0, 512));
    EXPECT_EQ(std::string(1, '\x01'), image.substr(512, 1));
  }
}

// Addresses outside the geometry or the image are refused before any
// transfer, and an image never grows.
TEST_F(W32SectorTest, FarAddressesAreRefused) {
  struct Case {
    unsigned char drive;
    unsigned short cylinder, head, sector;
  } cases[] = {
      {0x80, 0, 0, 0}, {0x80, 0, 0, 64}, {0x80, 0, 255, 1}, {0x80, 2, 0, 1}, {0x80, 65535, 0, 1},
      {0, 80, 0, 1},   {0, 0, 2, 1},     {0, 0, 0, 19},     {0x81, 0, 0, 1}, {1, 0, 0, 1},
  };
  for (Transfer t : {static_cast<Transfer>(NTrwabs), static_cast<Transfer>(WIN95rwabs)}) {
    for (const Case& c : cases) {
      unsigned char buf[kSectorBufferBytes];
      EXPECT_NE(0, t(2, c.drive, c.cylinder, c.head, c.sector, buf)) << int(c.drive) << " " << c.cylinder;
      EXPECT_NE(0, t(3, c.drive, c.cylinder, c.head, c.sector, buf)) << int(c.drive) << " " << c.cylinder;
    }
  }
  EXPECT_EQ(2ull * 255 * 63 * 512, dir.Read("disk.img").size());
  EXPECT_EQ(2ull * 18 * 80 * 512, dir.Read("floppy.img").size());
  unsigned char buf[kSectorBufferBytes];
  EXPECT_EQ(0, rwabs(4, 0x80, 0, 0, 1, buf));  // no transfer at all
  EXPECT_EQ(ERROR_INVALID_DRIVE, NTrwabs(2, 3, 0, 0, 1, buf));
}

// The dispatch follows the kind; both ways fail on a drive without an image
// (under Wine the physical disk opens but cannot be read).
TEST_F(W32SectorTest, RwabsTakesTheWayOfTheKind) {
  unsigned char buf[kSectorBufferBytes];
  EXPECT_EQ(0, rwabs(2, 0x80, 1, 0, 1, buf));
  EXPECT_EQ(8225280ull / 512 % 251, buf[0]);
  SetDisks("");
  EXPECT_NE(0, rwabs(2, 0x80, 0, 0, 1, buf));
  EXPECT_NE(0, NTrwabs(2, 0x80, 0, 0, 1, buf));
  EXPECT_NE(0, WIN95rwabs(2, 0x80, 0, 0, 1, buf));
}

}  // namespace
