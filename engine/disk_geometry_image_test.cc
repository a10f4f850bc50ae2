// Hard disks partitioned by the partitioning tools for different head
// counts, with a FAT volume made by mkfs.fat and a real master boot record
// when the system has one: the boot sector the runs record and repair is the
// volume's first sector, whatever the disk's geometry.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine_testing.h"
#include "engine/system_areas.h"
#include "platform/disk.h"

namespace {

const unsigned kVolumeLba = 32768;  // 16 MiB in: every head count names another address
const unsigned kVolumeSectors = 32768;
const char kRealMbr[] = "/usr/lib/syslinux/mbr/mbr.bin";

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

struct Partitioned {
  unsigned heads;
  bool by_sfdisk;  // sfdisk partitions an image for 255 heads; fdisk is told the heads
};

class DiskGeometryImageTest : public EngineScene, public ::testing::WithParamInterface<Partitioned> {
 protected:
  void MakePartitionedDisk() {
    const std::string image = Quoted(dir.Native("disk.img"));
    const unsigned heads = GetParam().heads;
    ASSERT_EQ(std::system(("rm -f " + image + " && truncate -s 32M " + image).c_str()), 0);
    const std::string partition =
        GetParam().by_sfdisk
            ? "echo 'start=" + std::to_string(kVolumeLba) + ", type=6, bootable' | sfdisk -q " + image
            : "printf 'n\\np\\n1\\n" + std::to_string(kVolumeLba) + "\\n\\na\\nt\\n6\\nw\\n' | fdisk -H " +
                  std::to_string(heads) + " -S 63 " + image + " >/dev/null";
    ASSERT_EQ(std::system(partition.c_str()), 0) << partition;
    if (Exists(kRealMbr)) {
      ASSERT_EQ(std::system(("dd if=" + std::string(kRealMbr) + " of=" + image +
                             " bs=440 count=1 conv=notrunc status=none")
                                .c_str()),
                0);
    }
    const std::string format = "mkfs.fat -F 16 -g " + std::to_string(heads) + "/63 -h " +
                               std::to_string(kVolumeLba) + " --offset " + std::to_string(kVolumeLba) + " " +
                               image + " " + std::to_string(kVolumeSectors / 2) + " >/dev/null";
    ASSERT_EQ(std::system(format.c_str()), 0) << format;
    PutOnVolume("first version");
  }
  // Writes a data file on the volume, as a user of the disk would.
  void PutOnVolume(const std::string& content) {
    dir.Write("data.txt", content);
    const std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -o -i " + Quoted(dir.Native("disk.img")) + "@@" +
                             std::to_string(kVolumeLba * 512ull) + " " + Quoted(dir.Native("data.txt")) +
                             " ::DATA.TXT";
    ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
  }
  std::string VolumeFirstSector() { return dir.Read("disk.img").substr(kVolumeLba * 512ull, 512); }
  // The address of the volume's first sector, worked out by hand for 63
  // sectors per track.
  std::string VolumeAddress() const {
    const unsigned track = kVolumeLba / 63, heads = GetParam().heads;
    return "128:" + std::to_string(track / heads) + ":" + std::to_string(track % heads) + ":" +
           std::to_string(kVolumeLba % 63 + 1);
  }
  static std::string Address(const SummarySectorStruct& s) {
    return std::to_string(s.drive) + ":" + std::to_string(s.cylinder) + ":" + std::to_string(s.head) + ":" +
           std::to_string(s.sector);
  }
};

TEST_P(DiskGeometryImageTest, TheVolumesBootSectorIsRecordedFoundAndRepaired) {
  MakePartitionedDisk();
  unsigned short c = 0, h = 0, s = 0;
  int disagrees = 1;
  ASSERT_EQ(FindActiveBoot(&c, &h, &s, &disagrees), 0);
  EXPECT_EQ("128:" + std::to_string(c) + ":" + std::to_string(h) + ":" + std::to_string(s), VolumeAddress());
  EXPECT_EQ(disagrees, 0) << "the tools' tables agree with themselves";
  unsigned char sector[2048];
  ASSERT_EQ(rwabs(2, 0x80, c, h, s, sector), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 512), VolumeFirstSector());

  CreateOk();
  // A file written on the volume changes no system sector.
  PutOnVolume("second version, a little longer");
  HFINGERFILE* clean = Verify();
  ASSERT_NE(clean, nullptr);
  EXPECT_TRUE(Sectors(clean).empty());
  DestroyVerifyEngine(clean);

  // A virus in the volume's boot code is found at the volume's first sector
  // and repaired there, leaving everything else as it was.
  const std::string before = dir.Read("disk.img");
  TouchSector("disk.img", kVolumeLba, 0x60);
  HFINGERFILE* infected = Verify();
  ASSERT_NE(infected, nullptr);
  std::vector<SummarySectorStruct> changed = Sectors(infected);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(Address(changed[0]), VolumeAddress());
  RS_ERROR error = RS_FAILED;
  EXPECT_EQ(RepairSector(infected, changed[0].drive, changed[0].cylinder, changed[0].head, changed[0].sector,
                         &error),
            1);
  EXPECT_EQ(error, RS_REPAIRED);
  DestroyVerifyEngine(infected);
  EXPECT_TRUE(dir.Read("disk.img") == before) << "the image is byte for byte as before the infection";
}

INSTANTIATE_TEST_SUITE_P(Heads, DiskGeometryImageTest,
                         ::testing::Values(Partitioned{16, false}, Partitioned{32, false},
                                           Partitioned{64, false}, Partitioned{128, false},
                                           Partitioned{255, true}),
                         [](const ::testing::TestParamInfo<Partitioned>& info) {
                           return std::to_string(info.param.heads) + "Heads";
                         });

}  // namespace
#endif
