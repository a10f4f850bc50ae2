// Partition and boot sectors: the active partition, the order and number of
// the sectors signed, the signing modes.
#include "engine/system_areas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_testing.h"
#include "platform/disk.h"
#include "tests/support/test_programs.h"

namespace {

using Strings = std::vector<std::string>;

class SystemAreasTest : public EngineScene {
 protected:
  // A partition table with the given first bytes of the four entries'
  // status, head, sector/cylinder-high and cylinder bytes.
  void PartitionTable(const std::vector<std::vector<unsigned char>>& entries) {
    std::string image(kDiskSectors * 512, '\0');
    for (std::size_t i = 0; i < entries.size(); ++i)
      for (std::size_t k = 0; k < entries[i].size(); ++k) image[0x1BE + i * 16 + k] = char(entries[i][k]);
    WriteImage("disk.img", image);
  }
  static Strings Addresses(HFINGERFILE* h) {
    Strings out;
    for (const SummarySectorStruct& s : Sectors(h))
      out.push_back(std::to_string(s.drive) + ":" + std::to_string(s.cylinder) + ":" +
                    std::to_string(s.head) + ":" + std::to_string(s.sector));
    return out;
  }
};

TEST_F(SystemAreasTest, FindActiveBootReadsTheStandardTable) {
  unsigned short c = 0, h = 0, s = 0;
  PartitionTable({{0x80, 1, 1, 0}});
  ASSERT_EQ(FindActiveBoot(&c, &h, &s), 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(s, 1);

  // Cylinder 300: byte 3 = 0x2C, bits 6 and 7 of byte 2 give bit 8.
  PartitionTable({{0x00, 1, 1, 0}, {0x80, 0, 0x41, 0x2C}});
  ASSERT_EQ(FindActiveBoot(&c, &h, &s), 0);
  EXPECT_EQ(c, 300);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 1);

  // Two active entries: the later wins.
  PartitionTable({{0x80, 1, 1, 0}, {0x00, 2, 1, 0}, {0x81, 3, 2, 5}});
  ASSERT_EQ(FindActiveBoot(&c, &h, &s), 0);
  EXPECT_EQ(c, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(s, 2);

  // No active entry, or one that names sector 0: no address at all.
  PartitionTable({{0x00, 1, 1, 0}});
  EXPECT_EQ(FindActiveBoot(&c, &h, &s), NO_ACTIVE_PARTITION);
  PartitionTable({{0x80, 1, 0, 0}});
  EXPECT_EQ(FindActiveBoot(&c, &h, &s), NO_ACTIVE_PARTITION);

  // The partition sector cannot be read: the transfer's error.
  SetDisks("");
  EXPECT_NE(FindActiveBoot(&c, &h, &s), 0);
  EXPECT_NE(FindActiveBoot(&c, &h, &s), NO_ACTIVE_PARTITION);
}

// The entry's block number names the volume's first sector: an address that
// names another one under the disk's geometry gives way to it, and says so;
// a clamped address gives way silently; a table without block numbers keeps
// its address.
TEST_F(SystemAreasTest, FindActiveBootTakesTheBlockNumberWhereTheAddressDisagrees) {
  struct Case {
    const char* what;
    std::vector<unsigned char> entry;  // status, start address, type, end address, block number
    const char* disks_key;             // SENTRINE_DISKS key for drive 0x80
    const char* address;
    int disagrees;
  };
  const std::vector<Case> cases = {
      {"address and block number agree", {0x80, 1, 1, 0, 6, 0, 0, 0, 63}, "0x80", "0:1:1", 0},
      {"no geometry fits the address", {0x80, 1, 1, 0, 6, 0, 0, 0, 100}, "0x80", "0:1:38", 1},
      {"a start past cylinder 1023", {0x80, 254, 0xFF, 0xFF, 6, 0, 0, 0, 0x20, 0x4E}, "0x80", "1:62:30", 0},
#ifndef _WIN32
      // The mapping's own geometry (a key of the POSIX disk mapping).
      {"a 255-head table on a disk said to have 16",
       {0x80, 32, 33, 0, 6, 0, 0, 0, 0, 8},
       "0x80,16,63",
       "2:0:33",
       1},
#endif
  };
  unsigned heads = 0, sectors = 0;
  if (!SectorGeometry(0x80, &heads, &sectors))
    GTEST_SKIP() << "the sector library keeps its own geometry (the Windows 95 kind)";
  for (const Case& c : cases) {
    PartitionTable({c.entry});
    std::string image = dir.Read("disk.img");
    image[510] = 0x55;
    image[511] = char(0xAA);
    WriteImage("disk.img", image);
    SetDisks(std::string(c.disks_key) + "=" + dir.Native("disk.img"));
    unsigned short cyl = 0, head = 0, sector = 0;
    int disagrees = -1;
    ASSERT_EQ(FindActiveBoot(&cyl, &head, &sector, &disagrees), 0) << c.what;
    EXPECT_EQ(std::to_string(cyl) + ":" + std::to_string(head) + ":" + std::to_string(sector), c.address)
        << c.what;
    EXPECT_EQ(disagrees, c.disagrees) << c.what;
  }
}

// C:\;D:\;A:\ signs the partition sector, the active partition's boot
// sector once for C and D together, then A:'s boot sector, in that order.
TEST_F(SystemAreasTest, SectorsInListOrderHardDiskBootOnce) {
  std::filesystem::create_directories(dir.Native("a"));
  SetDrives(("A=" + dir.Native("a") + ";C=" + dir.Native("c") + ";D=" + dir.Native("d")).c_str());
  std::strcpy(directories_to_scan, "C:\\;D:\\;A:\\");
  CreateOk();
  TouchSector("disk.img", 0, 3);
  TouchSector("disk.img", kBootLba, 3);
  TouchSector("floppy.img", 0, 3);

  HFINGERFILE* h = OpenVerified();
  ASSERT_NE(h, nullptr);
  ApplyNonMaskable();
  Strings texts;
  unsigned short percent = 7;
  STATUS status = STATUS_NEW;
  char text[64] = "";
  while (ScanSector(h, percent, text, status)) {
    texts.push_back(text);
    EXPECT_EQ(percent, 0);
    ASSERT_LT(texts.size(), 10u);
  }
  EXPECT_EQ(status, STATUS_NEW);  // never written
  // One step per list entry after the partition step; the D: step finds
  // the hard disk's boot sector done already.
  EXPECT_EQ(texts, (Strings{"Partition Sector\n", "Boot Sector\n", "Boot Sector\n", "Boot Sector\n"}));
  DoScan(h, RecordingCallback);
  EXPECT_EQ(Addresses(h), (Strings{"128:0:0:1", "128:0:1:1", "0:0:0:1"}));
  EXPECT_TRUE(List(h, SUM_NEW).empty());
  DestroyVerifyEngine(h);
}

// A:\;A:\TOOLS signs A:'s boot sector twice and compares it twice.
TEST_F(SystemAreasTest, FloppyNamedTwiceIsComparedTwice) {
  std::filesystem::create_directories(dir.Native("a/TOOLS"));
  SetDrives(("A=" + dir.Native("a") + ";C=" + dir.Native("c") + ";D=" + dir.Native("d")).c_str());
  std::strcpy(directories_to_scan, "A:\\;A:\\TOOLS");
  CreateOk();
  TouchSector("floppy.img", 0, 3);
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Addresses(h), (Strings{"0:0:0:1", "0:0:0:1"}));
  DestroyVerifyEngine(h);
}

// In the sizes mode the partition sector is still signed (mode 2 is forced)
// while a boot sector's signature is always 0, so its change goes unseen.
TEST_F(SystemAreasTest, SizesModeSignsOnlyThePartitionSector) {
  for (int strong : {0, 1}) {
    SCOPED_TRACE(strong);
    NewProcess();
    CreateSettings();
    std::filesystem::remove(dir.Native("d/FINGERP.SNF"));
    std::filesystem::remove(dir.Native("d/GENREP.SNR"));
    MakeDisk(true);
    strong_digest = strong;
    flags.signature_mode = SIGN_SIZES;
    CreateOk();
    TouchSector("disk.img", 0, 3);
    TouchSector("disk.img", kBootLba, 3);
    HFINGERFILE* h = Verify();
    ASSERT_NE(h, nullptr);
    // The boot sector's strong digest tells what its size signature cannot.
    const Strings expected = strong ? Strings{"128:0:0:1", "128:0:1:1"} : Strings{"128:0:0:1"};
    EXPECT_EQ(Addresses(h), expected);
    DestroyVerifyEngine(h);
  }
}

TEST_F(SystemAreasTest, SignSectorForcesAndRestoresTheMode) {
  unsigned char sector[512];
  for (int i = 0; i < 512; ++i) sector[i] = static_cast<unsigned char>(i * 3);
  flags.signature_mode = SIGN_SIZES;
  EXPECT_EQ(SignSector(sector, SIGN_SIZES), 0u);
  uint32_t checksum = SignSector(sector, SIGN_CHECKSUM);
  EXPECT_NE(checksum, 0u);
  EXPECT_EQ(+flags.signature_mode, SIGN_SIZES);
  EXPECT_EQ(SectorSigningMode(0x80, 0, 0, 1), SIGN_CHECKSUM);
  EXPECT_EQ(SectorSigningMode(0x80, 0, 1, 1), SIGN_SIZES);
  EXPECT_EQ(SectorSigningMode(0, 0, 0, 1), SIGN_SIZES);
}

// A drive whose sectors cannot be read (an empty floppy drive) is silently
// left out, in both runs.
TEST_F(SystemAreasTest, UnreadableFloppyIsLeftOut) {
  std::filesystem::create_directories(dir.Native("a"));
  SetDrives(("A=" + dir.Native("a") + ";C=" + dir.Native("c") + ";D=" + dir.Native("d")).c_str());
  SetDisks(("0x80=" + dir.Native("disk.img")).c_str());
  std::strcpy(directories_to_scan, "A:\\;C:\\");
  CreateOk();
  SetDisks(("0x80=" + dir.Native("disk.img") + ";0=" + dir.Native("floppy.img")).c_str());
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Sectors(h).empty());
  EXPECT_EQ(List(h, SUM_NEW), Strings{"Sector on device 0  location 0:0:1"});
  DestroyVerifyEngine(h);
}

// The once-flag and the sector-check state serve one run per process.
TEST_F(SystemAreasTest, SecondRunInOneProcessSignsNoHardDiskBootSector) {
  CreateOk();
  TouchSector("disk.img", kBootLba, 3);
  HFINGERFILE* h = Verify();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Addresses(h), Strings{"128:0:1:1"});
  DestroyVerifyEngine(h);

  // Same process: the counter is past the first step and the cursor at the
  // end of the list, so nothing is compared.
  CommonSettings();
  LOADFINGER code;
  h = InitVerifyEngine(CRCName, &code);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(InitFinger(h, ScenePassword), 1);
  unsigned short percent;
  char text[64];
  STATUS status;
  EXPECT_EQ(ScanSector(h, percent, text, status), 0);
  DoScan(h, RecordingCallback);
  EXPECT_TRUE(Sectors(h).empty());
  DestroyVerifyEngine(h);
}

}  // namespace
