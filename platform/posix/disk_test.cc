/*
 * Tests the disk queries and the sector calls against image files in a scratch directory. A
 * typical RwabsTest case makes an image, plants text at a computed offset, maps a drive number
 * onto the file through SENTRINE_DISKS and then reads or writes by cylinder, head and sector. A
 * read that brings back the planted text proves the address arithmetic. Peek and SizeOf look at
 * the file itself, not through rwabs, to show what a write changed.
 */
#include "platform/disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/scoped_env.h"
#include "platform/posix/sector_map.h"
#include "tests/support/image_lock.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(QueryDrive, MappedUnmappedAndMissing) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("C=" + dir.path() + ";D=" + dir.path() + "/gone").c_str());
  // Drive numbers count from 1 for A:, so 3 is C:, 4 is D: and 5 is E:; 0 and 27 lie just outside
  // A: to Z: and answer like an unmapped letter.
  EXPECT_EQ(QueryDrive(3), 1);  // C:
  EXPECT_EQ(QueryDrive(4), 3);  // mapped to nothing
  EXPECT_EQ(QueryDrive(5), 3);  // unmapped
  EXPECT_EQ(QueryDrive(0), 3);
  EXPECT_EQ(QueryDrive(27), 3);
  EXPECT_GT(DiskSize(3), 0u);
  EXPECT_EQ(DiskSize(5), 0u);
  EXPECT_EQ(DiskFree(5), 0u);
}

TEST(GetWin32Type, PosixIsTheNtKind) {
  EXPECT_EQ(GetWin32Type(nullptr, 0), 1);
  char text[32];
  EXPECT_EQ(GetWin32Type(text, sizeof text), 1);
  EXPECT_STREQ(text, "on POSIX");
  EXPECT_EQ(GetWin32Type(text, 4), 1);
  EXPECT_STREQ(text, "on ");
  EXPECT_EQ(CanRepair(), 1);
}

// A disk image made by the test: every sector starts with its own number.
class RwabsTest : public ::testing::Test {
 protected:
  // Growing an empty file with ftruncate leaves it reading as zeros, so only what is written later
  // can match. The helper returns void because the ASSERT_ macros leave a function with a bare
  // return.
  void MakeImage(const std::string& name, unsigned long long bytes) {
    const std::string path = dir_.Native(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
    close(fd);
  }
  void Poke(const std::string& name, unsigned long long offset, const std::string& data) {
    int fd = open(dir_.Native(name).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(data.size()));
    close(fd);
  }
  std::string Peek(const std::string& name, unsigned long long offset, std::size_t n) {
    std::string out(n, 0);
    int fd = open(dir_.Native(name).c_str(), O_RDONLY);
    if (fd < 0) return "";
    out.resize(static_cast<std::size_t>(pread(fd, &out[0], n, static_cast<off_t>(offset))));
    close(fd);
    return out;
  }
  off_t SizeOf(const std::string& name) {
    struct stat st;
    return stat(dir_.Native(name).c_str(), &st) == 0 ? st.st_size : -1;
  }
  ScratchDir dir_;
};

TEST_F(RwabsTest, HardDiskGeometryPutsCylinderOneAt8225280) {
  // 8225280 is 255 heads x 63 sectors x 512 bytes, one full cylinder; the two sectors after it are
  // 1/0/1 and 1/0/2, the last of the image.
  MakeImage("hd.img", 8225280ull + 2 * 512);
  Poke("hd.img", 0, "partition");
  Poke("hd.img", 8225280, "cylinder one");
  Poke("hd.img", 512, "second");
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + dir_.Native("hd.img")).c_str());
  unsigned char buf[2048];
  ASSERT_EQ(rwabs(2, 0x80, 0, 0, 1, buf), 0);
  EXPECT_EQ(std::memcmp(buf, "partition", 9), 0);
  ASSERT_EQ(rwabs(2, 0x80, 0, 0, 2, buf), 0);
  EXPECT_EQ(std::memcmp(buf, "second", 6), 0);
  ASSERT_EQ(rwabs(2, 0x80, 1, 0, 1, buf), 0);
  EXPECT_EQ(std::memcmp(buf, "cylinder one", 12), 0);

  std::memset(buf, 0xA5, sizeof buf);
  ASSERT_EQ(rwabs(3, 0x80, 1, 0, 2, buf), 0);  // a write answers 0 as a read does
  EXPECT_EQ(Peek("hd.img", 8225280 + 512, 512), std::string(512, '\xA5'));
  EXPECT_EQ(Peek("hd.img", 8225280, 12), "cylinder one") << "only one sector is written";
  EXPECT_EQ(SizeOf("hd.img"), 8225280 + 1024);
}

TEST_F(RwabsTest, NeverPastTheEndOfAnImage) {
  MakeImage("small.img", 4 * 512);
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + dir_.Native("small.img")).c_str());
  unsigned char buf[2048] = {1};
  EXPECT_EQ(rwabs(3, 0x80, 0, 0, 4, buf), 0);
  // Sector 4 ends at byte 2048, the image's size; sector 5 would end at 2560. The write must be
  // refused, since a plain write to a file would extend it.
  EXPECT_NE(rwabs(3, 0x80, 0, 0, 5, buf), 0);
  EXPECT_NE(rwabs(2, 0x80, 0, 0, 5, buf), 0);
  EXPECT_NE(rwabs(3, 0x80, 1, 0, 1, buf), 0);
  EXPECT_NE(rwabs(3, 0x80, 65535, 254, 63, buf), 0);
  EXPECT_EQ(SizeOf("small.img"), 4 * 512);
}

TEST_F(RwabsTest, AddressesOutsideTheGeometryAreRefused) {
  // With 64 sectors the image has a block 63, which is where sector 64 of head 0 would fall. Its
  // refusal below thus comes from the limit of 63 sectors a track, not from the end of the file.
  MakeImage("hd.img", 64 * 512);
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + dir_.Native("hd.img")).c_str());
  unsigned char buf[2048];
  EXPECT_NE(rwabs(2, 0x80, 0, 0, 0, buf), 0) << "sectors count from 1";
  EXPECT_NE(rwabs(2, 0x80, 0, 0, 64, buf), 0);
  EXPECT_NE(rwabs(2, 0x80, 0, 255, 1, buf), 0);
}

TEST_F(RwabsTest, FloppyAndMappedGeometries) {
  // 1474560 bytes are 80 cylinders x 2 heads x 18 sectors x 512 bytes. The key for drive 0 gives
  // no geometry, yet cylinder 1 must start at block 36.
  MakeImage("a.img", 1474560);
  Poke("a.img", 36 * 512, "cyl1");  // 2 heads x 18 sectors
  MakeImage("old.img", 40 * 1024);
  // Sector 3 is index 2 on its track, and cylinder 1, head 1 is track 1 + 2 x 1 = 3, so the block
  // is 2 + 4 x 3 = 14, at byte 14336.
  Poke("old.img", 1024 * (2 + 4 * (1 + 2 * 1)), "chs 1/1/3");  // 2 heads, 4 sectors, 1024 bytes
  ScopedEnv disks("SENTRINE_DISKS",
                  ("0=" + dir_.Native("a.img") + ";129,2,4,1024=" + dir_.Native("old.img")).c_str());
  unsigned char buf[2048];
  ASSERT_EQ(rwabs(2, 0, 1, 0, 1, buf), 0);
  EXPECT_EQ(std::memcmp(buf, "cyl1", 4), 0);
  std::memset(buf, 0, sizeof buf);
  ASSERT_EQ(rwabs(2, 0x81, 1, 1, 3, buf), 0);
  EXPECT_EQ(std::memcmp(buf, "chs 1/1/3", 9), 0);
  EXPECT_NE(rwabs(2, 0x81, 0, 0, 5, buf), 0);
  EXPECT_NE(rwabs(2, 1, 0, 0, 1, buf), 0) << "B: is not mapped";
}

TEST_F(RwabsTest, UnmappedMalformedAndOddRequests) {
  MakeImage("hd.img", 64 * 512);
  unsigned char buf[2048];
  {
    ScopedEnv disks("SENTRINE_DISKS", nullptr);
    EXPECT_NE(rwabs(2, 0x80, 0, 0, 1, buf), 0);
  }
  const std::string img = dir_.Native("hd.img");
  const std::string bad[] = {"0x80,16=" + img,
                             "0x80,0,63=" + img,
                             "0x80,16,63,500=" + img,
                             "0x80,16,63,4096=" + img,
                             "x80=" + img,
                             "0x100=" + img,
                             "0x80=",
                             "-128=" + img};
  // Each entry is broken in one way: heads without sectors, zero heads, a sector size that is not
  // taken, a malformed number, a number above 255, no path, a negative number. Since -128 cut to
  // eight bits is 0x80, a parser that wrapped would find the drive.
  for (const std::string& mapping : bad) {
    ScopedEnv disks("SENTRINE_DISKS", mapping.c_str());
    EXPECT_NE(rwabs(2, 0x80, 0, 0, 1, buf), 0) << mapping;
  }
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + img + ";0x81=" + dir_.path()).c_str());
  EXPECT_EQ(rwabs(1, 0x80, 0, 0, 1, buf), 0) << "no transfer, answer 0";
  // Drive 0x99 is not mapped, so the answer 0 shows that an operation without a transfer does not
  // depend on the drive.
  EXPECT_EQ(rwabs(4, 0x99, 0, 0, 1, buf), 0);
  EXPECT_NE(rwabs(2, 0x81, 0, 0, 1, buf), 0) << "a directory is no disk";
}

// A disk mapped without a geometry is addressed by the one its partition
// table tells; the key's geometry overrides it.
TEST_F(RwabsTest, AGeometryFromThePartitionTableUnlessTheKeyGivesOne) {
  MakeImage("hd.img", 64 * 16 * 63 * 512ull);
  // One entry of a 16 x 63 disk: 0/1/1 (block 63) to 19/15/63.
  const std::string entry("\x80\x01\x01\x00\x06\x0f\x3f\x13\x3f\x00\x00\x00\x81\x4e\x00\x00", 16);
  Poke("hd.img", 0x1BE, entry);
  Poke("hd.img", 510, "\x55\xaa");
  Poke("hd.img", 512ull * (16 * 63), "cylinder one");  // 1/0/1 under 16 x 63
  unsigned char buf[2048];
  unsigned heads = 0, sectors = 0;
  {
    ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + dir_.Native("hd.img")).c_str());
    ASSERT_EQ(rwabs(2, 0x80, 1, 0, 1, buf), 0);
    EXPECT_EQ(std::memcmp(buf, "cylinder one", 12), 0);
    ASSERT_EQ(SectorGeometry(0x80, &heads, &sectors), 1);
    EXPECT_EQ(heads, 16u);
    EXPECT_EQ(sectors, 63u);
  }
  ScopedEnv disks("SENTRINE_DISKS", ("0x80,255,63=" + dir_.Native("hd.img")).c_str());
  ASSERT_EQ(SectorGeometry(0x80, &heads, &sectors), 1);
  EXPECT_EQ(heads, 255u);
  // The text lies at block 16 x 63 = 1008. With 255 heads that is still cylinder 0, on head 16,
  // sector 1.
  ASSERT_EQ(rwabs(2, 0x80, 0, 16, 1, buf), 0);
  EXPECT_EQ(std::memcmp(buf, "cylinder one", 12), 0) << "the same sector by the key's geometry";
}

// Another program's lock on the image: a write is refused and changes
// nothing, reads go on.
TEST_F(RwabsTest, NoWriteToAnImageAnotherProgramHoldsALockOn) {
  MakeImage("hd.img", 64 * 512);
  Poke("hd.img", 512, "old");
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + dir_.Native("hd.img")).c_str());
  int vm = HoldImageLock(dir_.Native("hd.img"), F_WRLCK);
  ASSERT_GE(vm, 0);
  unsigned char buf[2048];
  std::memset(buf, 'n', sizeof buf);
  EXPECT_NE(rwabs(3, 0x80, 0, 0, 2, buf), 0);
  EXPECT_EQ(Peek("hd.img", 512, 3), "old");
  EXPECT_EQ(SectorDriveInUse(0x80), 3);
  EXPECT_EQ(rwabs(2, 0x80, 0, 0, 2, buf), 0);
  close(vm);
  EXPECT_EQ(SectorDriveInUse(0x80), 0);
  // The read above filled the buffer with the image's own bytes, so it has to be set again before
  // the write can show.
  std::memset(buf, 'n', sizeof buf);
  EXPECT_EQ(rwabs(3, 0x80, 0, 0, 2, buf), 0);
  EXPECT_EQ(Peek("hd.img", 512, 3), "nnn");
}

TEST(SectorOffset, SixtyFourBitArithmetic) {
  SectorDrive d;
  d.heads = 255;
  d.sectors = 63;
  d.bytes = 512;
  EXPECT_EQ(SectorOffset(d, 1, 0, 1), 8225280ull);
  EXPECT_EQ(SectorOffset(d, 0, 0, 1), 0ull);
  // This is the last sector of 1024 full cylinders, at 1024 x 8225280 - 512 = 8422686208, already
  // more than 32 bits hold.
  EXPECT_EQ(SectorOffset(d, 1023, 254, 63), 512ull * (62 + 63ull * (254 + 255ull * 1023)));
  EXPECT_EQ(SectorOffset(d, 60000, 0, 1), 60000ull * 8225280ull) << "no 32-bit wrap";
}

}  // namespace
