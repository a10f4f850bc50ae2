// Drive letters on partitions of disk images that the real tools made
// (sfdisk, mkfs.fat, mtools, qemu-img): the platform's files, listings and
// drive functions answer from the volume as they do from a host directory.
#include "platform/posix/image_drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/image/partition_map.h"
#include "platform/posix/container_disk.h"
#include "platform/posix/image_file.h"
#include "platform/posix/scoped_env.h"
#include "platform/thread_file.h"
#include "tests/support/disk_tools.h"
#include "tests/support/scratch_dir.h"

namespace {

// Primary 1 FAT16 (16 MiB), an extended partition with logical drive 5
// FAT12 (4 MiB) and logical drive 6 FAT32 (48 MiB, 512-byte clusters so
// that it has a FAT32's cluster count).
const char kScript[] =
    "label: dos\n"
    "start=2048, size=32768, type=6\n"
    "start=34816, type=f\n"
    "start=36864, size=8192, type=1\n"
    "start=47104, size=98304, type=c\n";
// These three arrays run in step: index 0 is partition 1, index 1 is partition 5 and index 2 is
// partition 6. Starts and sizes must match kScript, since the mtools and mkfs.fat calls address
// the volumes by them.
const uint64_t kFirst[] = {2048, 36864, 47104};
const uint64_t kSectors[] = {32768, 8192, 98304};
const int kBits[] = {16, 12, 32};

// Bytes that can be computed again anywhere in a file. k * 131 alone repeats every 256 bytes,
// which would make all sectors alike; k / 511 shifts them. In Pattern(1, n) byte 0 is 7 and byte
// 512 is 8, so a sector read from the wrong place shows.
std::string Pattern(unsigned i, size_t size) {
  std::string s(size, '\0');
  for (size_t k = 0; k < size; ++k) s[k] = char((k * 131 + i * 7 + k / 511) & 0xFF);
  return s;
}

// The image is built once for the suite and shared, so a test that alters an image has to work on
// a copy of its own.
class ImageDriveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    // FAT times carry no time zone: the tools that write them and the code that reads them must
    // assume the same one for the dates to agree.
    tz_ = new ScopedEnv("TZ", "UTC");
    image_ = dir_->Native("disk.img");
    ok_ = MakePartitionedDisk(image_, 100ull << 20, kScript);
    dir_->Write("tree/DOS/FORMAT.COM", Pattern(1, 3000));
    dir_->Write("tree/Long File Name.exe", Pattern(2, 300000));  // many clusters, in runs
    dir_->Write("tree/IO.SYS", Pattern(3, 40));
    dir_->Write("tree/a/b/c/d/e/DEEP.COM", Pattern(4, 1));
    dir_->Write("tree/EMPTY.BIN", "");
    // The first failing tool ends the loop and leaves ok_ false.
    for (unsigned i = 0; i < 3 && ok_; ++i) {
      const std::string at = MtoolsImage(image_, kFirst[i]);
      // FAT32 needs at least 65525 clusters. With one sector each, the 98304 sectors give enough
      // even after the FATs are taken off; with two sectors each there could be 49152 at most.
      ok_ = FormatFat(image_, kBits[i], kFirst[i], kSectors[i], kBits[i] == 32 ? "-s 1" : "") &&
            RunTool("cd " + ShellQuote(dir_->Native("tree")) + " && mcopy -s -m " + at + " * ::/") &&
            RunTool("mattrib " + at + " +h +s ::/IO.SYS");
    }
  }
  static void TearDownTestSuite() {
    delete tz_;
    delete dir_;
  }
  // Suite set-up only records its failure in ok_; this makes each test report it instead of
  // running on a half-made image.
  void SetUp() override { ASSERT_TRUE(ok_); }

  // C, D and E are the volumes at indexes 0, 1 and 2 of kFirst. F names the extended partition and
  // G a number the disk lacks, both to be refused. H is the host directory the volumes were filled
  // from, for comparing answers.
  static std::string Drives() {
    return "C=0x80#1;D=0x80#5;E=0x80#6;F=0x80#2;G=0x80#9;H=" + dir_->Native("tree");
  }

  // Static because googletest makes a new fixture object for each test, while these last from
  // SetUpTestSuite to TearDownTestSuite.
  static ScratchDir* dir_;
  static ScopedEnv* tz_;
  static std::string image_;
  static bool ok_;
};

ScratchDir* ImageDriveTest::dir_ = nullptr;
ScopedEnv* ImageDriveTest::tz_ = nullptr;
std::string ImageDriveTest::image_;
bool ImageDriveTest::ok_ = false;

// A file that fails to open gives a text of its own, so it can't pass for an empty file.
std::string ReadAll(File& f) {
  std::string bytes;
  if (!f.OpenRead()) return "(does not open)";
  // 7000 is no multiple of 512, so successive reads start and stop inside sectors.
  unsigned char buf[7000];
  for (unsigned long got; (got = f.Read(buf, sizeof buf)) > 0;)
    bytes.append(reinterpret_cast<char*>(buf), got);
  f.Close();
  return bytes;
}

// "NAME" for files, "NAME\" for directories, of one listing.
std::set<std::string> List(const char* pattern) {
  // A set, because the order in which a volume hands out its entries is not part of what is
  // tested.
  std::set<std::string> names;
  W32Directory d(pattern);
  for (d.First(); !d.End(); d.Next()) {
    char path[260];
    if (d.CurrentIs() == 1) {
      d.CurrentDirectory()->Name(path);
      // A directory is given with its path, of which the part after the last backslash is kept.
      names.insert(std::string(std::strrchr(path, '\\') + 1) + "\\");
    } else if (d.CurrentIs() == 0) {
      d.CurrentFile()->FileName(path);
      names.insert(path);
    } else {
      names.insert("?");
    }
  }
  return names;
}

}  // namespace

TEST_F(ImageDriveTest, ThePartitionMapIsTheOneSfdiskWrote) {
  ImageContainer container;
  std::unique_ptr<ImageDisk> disk = OpenImageDisk(image_, &container);
  ASSERT_TRUE(disk);
  PartitionMap map;
  ReadPartitionMap(*disk, &map);
  EXPECT_TRUE(map.notes.empty());
  std::vector<std::string> found;
  for (const Partition& p : map.partitions)
    found.push_back(std::to_string(p.number) + ":" + std::to_string(p.first_sector) + "+" +
                    std::to_string(p.sectors));
  // Partition 2 is absent, as an extended partition only contains others. Logical drives are
  // numbered from 5, however few primaries there are.
  EXPECT_EQ(found, (std::vector<std::string>{"1:2048+32768", "5:36864+8192", "6:47104+98304"}));
}

TEST_F(ImageDriveTest, ListingsFilesAndDrivesAnswerAsTheHostTreeDoes) {
  // Letters refer to disk 0x80, and this variable ties that number to the image. Both texts are
  // compared at each drive look-up, so a change takes effect without any reset.
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + image_).c_str());
  ScopedEnv drives("SENTRINE_DRIVES", Drives().c_str());
  const std::set<std::string> root = {"DOS\\", "Long File Name.exe", "IO.SYS", "a\\", "EMPTY.BIN"};
  for (unsigned i = 0; i < 3; ++i) {
    const std::string letter(1, "CDE"[i]);
    SCOPED_TRACE("drive " + letter + ": FAT" + std::to_string(kBits[i]));
    EXPECT_EQ(List((letter + ":\\*.*").c_str()), root);
    EXPECT_EQ(List((letter + ":\\a\\b\\c\\d\\e\\*.*").c_str()), std::set<std::string>{"DEEP.COM"});
    EXPECT_EQ(List((letter + ":\\*.SYS").c_str()), std::set<std::string>{"IO.SYS"});

    struct Read {
      const char* rel;
      const char* host;
    };
    // Some image paths differ in case from the stored names, while the host paths keep the exact
    // spelling.
    for (const Read& r :
         {Read{"\\DOS\\FORMAT.COM", "DOS/FORMAT.COM"}, Read{"\\long file NAME.EXE", "Long File Name.exe"},
          Read{"\\io.sys", "IO.SYS"}, Read{"\\A\\B\\C\\D\\E\\DEEP.COM", "a/b/c/d/e/DEEP.COM"},
          Read{"\\EMPTY.BIN", "EMPTY.BIN"}}) {
      const std::string path = letter + ":" + r.rel;
      const std::string host = "H:\\" + std::string(r.host);
      W32FileReadOnly image_file(path.c_str(), -1), host_file(host.c_str(), -1);
      EXPECT_EQ(image_file.Size(), host_file.Size()) << path;
      EXPECT_EQ(ReadAll(image_file), dir_->Read("tree/" + std::string(r.host))) << path;
      EXPECT_EQ(image_file.Date(), host_file.Date()) << path;
      ThreadFile threaded(path.c_str());
      EXPECT_EQ(ReadAll(threaded), dir_->Read("tree/" + std::string(r.host))) << path;
      EXPECT_EQ(threaded.Size(), host_file.Size()) << path;
      EXPECT_EQ(threaded.Date(), host_file.Date()) << path;
      EXPECT_TRUE(Exist(path.c_str())) << path;
    }
    // Positioned reads: a seek into the middle of a file of many clusters.
    W32FileReadOnly big((letter + ":\\Long File Name.exe").c_str(), W32FileReadOnly::kSizeOnDemand);
    ASSERT_TRUE(big.OpenRead());
    // 123457 is 65 bytes into sector 241 of the file, and the 9000 bytes end inside sector 258, so
    // both ends of the read are partial.
    ASSERT_TRUE(big.SeekStart(123457));
    unsigned char part[9000];
    ASSERT_EQ(big.Read(part, sizeof part), sizeof part);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part), sizeof part),
              Pattern(2, 300000).substr(123457, 9000));
    // One byte past the end of the 300000-byte file.
    EXPECT_FALSE(big.SeekStart(300001));

    // Nothing is written to an image.
    W32File w((letter + ":\\IO.SYS").c_str(), -1);
    EXPECT_FALSE(w.OpenWrite());
    EXPECT_FALSE(w.Delete());
    EXPECT_FALSE(w.Rename((letter + ":\\IO.OLD").c_str()));

    EXPECT_TRUE(Exist((letter + ":\\DOS\\F*.C?M").c_str()));
    // The 8.3 alias of "Long File Name.exe": six letters without the spaces, then ~1.
    EXPECT_TRUE(Exist((letter + ":\\LONGFI~1.EXE").c_str()));
    EXPECT_FALSE(Exist((letter + ":\\NONE.COM").c_str()));
    EXPECT_FALSE(Exist((letter + ":\\NONE\\X.COM").c_str()));
    W32FileReadOnly missing((letter + ":\\NONE.COM").c_str(), -1);
    EXPECT_FALSE(missing.OpenRead());
    // A directory has an entry too, but ImageOpenFile refuses it.
    EXPECT_FALSE(W32FileReadOnly((letter + ":\\DOS").c_str(), -1).OpenRead());

    std::vector<std::string> names;
    ASSERT_EQ(
        ListFileNames((letter + ":\\").c_str(),
                      [](const char* n, void* c) { static_cast<std::vector<std::string>*>(c)->push_back(n); },
                      &names),
        1);
    // Names come in the volume's order, so they are sorted before comparing. The directories DOS
    // and a must not be among them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EMPTY.BIN", "IO.SYS", "Long File Name.exe"}));

    // Drives count from A = 1, so C is 3. The answer is 1 for a usable drive and 3 for one that is
    // not there.
    EXPECT_EQ(QueryDrive(static_cast<unsigned char>(3 + i)), 1);
    const unsigned long size = DiskSize(static_cast<char>(3 + i));
    // Boot sector, FATs and root directory take some of the partition, so the size lies a little
    // below it. For D, 8192 sectors are 4194304 bytes and the lower bound is 3774873.
    EXPECT_GT(size, kSectors[i] * 512 * 9 / 10);
    EXPECT_LE(size, kSectors[i] * 512);
    EXPECT_LT(DiskFree(static_cast<char>(3 + i)), size);
  }
  // The extended partition and a partition the disk lacks are no drives;
  // their paths never reach the host.
  for (unsigned char n : {6, 7}) {
    EXPECT_EQ(QueryDrive(n), 3);
    EXPECT_EQ(DiskSize(static_cast<char>(n)), 0u);
  }
  EXPECT_FALSE(Exist("F:\\*.*"));
  EXPECT_TRUE(List("G:\\*.*").empty());
}

// Key resolves dots on the text alone, before any entry is looked up. "\DOS\..\..\io.sys" becomes
// "\IO.SYS", as ".." at the root stays there, and "\IO.SYS\..\EMPTY.BIN" works although IO.SYS is
// a file. A file used as a directory without ".." finds nothing.
TEST_F(ImageDriveTest, PathsResolveSeparatorsDotsAndCaseAsOnDos) {
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + image_).c_str());
  ScopedEnv drives("SENTRINE_DRIVES", Drives().c_str());
  struct Case {
    const char* path;
    const char* name;  // null: no entry there
  } cases[] = {
      {"C:/a/b/c/d/e/deep.com", "DEEP.COM"},
      {"C:\\A\\\\B\\.\\C\\D\\E\\DEEP.COM", "DEEP.COM"},
      {"C:\\A\\B\\..\\B\\C\\D\\E\\DEEP.COM", "DEEP.COM"},
      {"C:\\..\\..\\IO.SYS", "IO.SYS"},
      {"C:\\DOS\\..\\..\\io.sys", "IO.SYS"},
      {"C:\\IO.SYS\\..\\EMPTY.BIN", "EMPTY.BIN"},
      {"C:\\A\\..\\DEEP.COM", nullptr},
      {"C:\\A\\B\\C\\D\\E\\DEEP.COM\\X", nullptr},
      {"C:\\IO.SYS\\X", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FatEntry e;
    ASSERT_EQ(ImageEntryOf(c.path, &e), c.name ? 1 : 0);
    if (c.name) {
      // The name comes back as stored on the volume, not as typed in the path.
      EXPECT_EQ(e.name, c.name);
    }
  }
  // A directory listed after its parent, and the same one by a path that
  // climbs: one listing.
  EXPECT_EQ(List("C:\\*.*").count("a\\"), 1u);
  // FAT subdirectories store "." and ".." entries; the exact set shows that they are left out.
  EXPECT_EQ(List("C:\\a\\*.*"), std::set<std::string>{"b\\"});
  EXPECT_EQ(List("C:\\a\\b\\..\\b\\c\\d\\..\\d\\e\\*.*"), std::set<std::string>{"DEEP.COM"});
  EXPECT_TRUE(List("C:\\IO.SYS\\*.*").empty());
}

// A listing's entries by name: long or 8.3, any case, the first of two
// that both answer to it, as a walk through the directory finds it.
TEST(ImageListingTest, AnEntryIsFoundByEitherNameTheFirstOneWinning) {
  // Entry sorts its indexes once, at the first call, so the entries must all be in place before
  // it.
  ImageListing l;
  // PROGRA~1 is the short name of entry 0 and the long name of entry 1: the lower position, 0,
  // wins. README.TXT matches the long names of entries 2 and 3, and the stable sort keeps 2 first.
  // "b" stands before "a" so that a position in the sorted index can't pass for one in the
  // listing.
  const char* names[][2] = {
      {"Program Files", "PROGRA~1"},
      {"progra~1", "PROGRA~2"},
      {"readme.txt", "README.TXT"},
      {"README.TXT", "README~1.TXT"},
      {"b", "B"},
      {"a", "A"},
  };
  for (const auto& n : names) {
    FatEntry e;
    e.name = n[0];
    e.short_name = n[1];
    l.listing.entries.push_back(e);
  }
  struct Case {
    const char* upper;
    int at;  // -1: none
  } cases[] = {
      {"PROGRAM FILES", 0},
      {"PROGRA~1", 0},
      {"PROGRA~2", 1},
      {"README.TXT", 2},
      {"README~1.TXT", 3},
      {"A", 5},
      {"B", 4},
      {"PROGRAM", -1},
      {"", -1},
      {"C", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper);
    const FatEntry* e = l.Entry(c.upper);
    EXPECT_EQ(e ? int(e - l.listing.entries.data()) : -1, c.at);
  }
}

TEST_F(ImageDriveTest, AChangedImageIsReadAfresh) {
  ScratchDir own;
  const std::string copy = own.Native("copy.img");
  ASSERT_TRUE(RunTool("cp --sparse=always " + ShellQuote(image_) + " " + ShellQuote(copy)));
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + copy).c_str());
  ScopedEnv drives("SENTRINE_DRIVES", "C=0x80#5");
  W32FileReadOnly before("C:\\IO.SYS", -1);
  EXPECT_EQ(ReadAll(before), Pattern(3, 40));
  // A reader that is open keeps the volume it opened.
  ThreadFile open_before("C:\\IO.SYS");
  ASSERT_TRUE(open_before.OpenRead());

  own.Write("new/IO.SYS", "changed");
  // C is partition 5 here, which starts at kFirst[1].
  ASSERT_TRUE(RunTool("mattrib " + MtoolsImage(copy, kFirst[1]) + " -h -s ::/IO.SYS"));
  ASSERT_TRUE(RunTool("mcopy -o " + MtoolsImage(copy, kFirst[1]) + " " +
                      ShellQuote(own.Native("new/IO.SYS")) + " ::/IO.SYS"));
  ASSERT_TRUE(RunTool("mmd " + MtoolsImage(copy, kFirst[1]) + " ::/NEWDIR"));
  // The tools write into the same file, so its inode and size stay; the new change time is what
  // makes ImageDriveOf drop the drive it remembered.
  W32FileReadOnly after("C:\\IO.SYS", -1);
  EXPECT_EQ(ReadAll(after), "changed");
  EXPECT_EQ(List("C:\\*.*").count("NEWDIR\\"), 1u);
  unsigned char buf[64];
  // 40 is the size at the time of opening; the new file has 7 bytes. Only the length is compared,
  // as the old clusters may have been overwritten in the image.
  EXPECT_EQ(open_before.Read(buf, sizeof buf), 40u);
}

TEST_F(ImageDriveTest, AFixedVhdIsReadDirectlyAndOtherContainersThroughTheirServer) {
  ScratchDir own;
  // A build without a container reader refuses them.
  ContainerProblem problem;
  // No such file exists: the call is made only for its problem code, which tells a build without
  // the reader from an ordinary failure to open.
  ContainerDisk(own.Native("none"), IMAGE_QCOW2, &problem);
  const bool served = problem != kContainerNotBuilt;
  struct Case {
    const char* format;
    const char* options;
    bool readable;
  };
  // A fixed VHD is the raw disk followed by a footer, so it needs no container reader and must be
  // readable in any build.
  for (const Case& c :
       {Case{"vpc", "-o subformat=fixed", true}, Case{"vpc", "-o subformat=dynamic,force_size=on", served},
        Case{"qcow2", "", served}, Case{"vmdk", "", served}, Case{"vhdx", "", served}}) {
    // Both vpc cases have options and so share the name disk.vpc-o; the second conversion replaces
    // the first.
    const std::string converted = own.Native(std::string("disk.") + c.format + (c.options[0] ? "-o" : ""));
    ASSERT_TRUE(RunTool(std::string("qemu-img convert -f raw -O ") + c.format + " " + c.options + " " +
                        ShellQuote(image_) + " " + ShellQuote(converted)));
    ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + converted).c_str());
    ScopedEnv drives("SENTRINE_DRIVES", "C=0x80#6");
    EXPECT_EQ(QueryDrive(3), c.readable ? 1 : 3) << c.format << c.options;
    W32FileReadOnly f("C:\\DOS\\FORMAT.COM", -1);
    EXPECT_EQ(ReadAll(f), c.readable ? Pattern(1, 3000) : "(does not open)") << c.format << c.options;
    unsigned char sector[512];
    EXPECT_EQ(rwabs(2, 0x80, 0, 0, 1, sector) == 0, c.readable) << c.format << c.options;
    if (c.readable) {
      // Sector 0 of the whole disk is the partition table's sector, which ends in this signature.
      // After a failed read the buffer holds nothing to compare.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(sector) + 510, 2), "\x55\xaa");
    }
  }
}

// A file whose cluster chain loops is passed over: the listing hands it on
// as an entry no path can name, with its path, and its name opens nothing.
TEST_F(ImageDriveTest, AFileWithADamagedChainIsListedAsUnnamedAndNeverRead) {
  ScratchDir own;
  const std::string copy = own.Native("copy.img");
  ASSERT_TRUE(RunTool("cp --sparse=always " + ShellQuote(image_) + " " + ShellQuote(copy)));
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + copy).c_str());
  ScopedEnv drives("SENTRINE_DRIVES", "C=0x80#1");
  FatEntry big;
  ASSERT_TRUE(ImageEntryOf("C:\\Long File Name.exe", &big));
  // Clusters 0 and 1 are reserved; a file with data starts at 2 or later.
  ASSERT_GT(big.first_cluster, 1u);
  // FAT16: the first FAT follows the reserved sectors; the file's first
  // cluster is made to lead to itself.
  ImageContainer container;
  std::unique_ptr<ImageDisk> disk = OpenImageDisk(copy, &container);
  ASSERT_TRUE(disk);
  unsigned char boot[512];
  ASSERT_TRUE(disk->ReadAt(kFirst[0] * 512, boot, sizeof boot));
  // Bytes 14 and 15 of the boot sector hold the reserved sector count, low byte first, and a FAT16
  // entry takes two bytes. With 1 reserved sector and cluster 5 this gives 2049 * 512 + 10 =
  // 1049098.
  const uint64_t entry =
      kFirst[0] * 512 + uint64_t(boot[14] | (boot[15] << 8)) * 512 + 2ull * big.first_cluster;
  disk.reset();
  {
    // The inner block closes the stream, so the change is in the file before the listing below
    // reads it.
    std::fstream image(copy, std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(static_cast<std::streamoff>(entry));
    const char self[2] = {char(big.first_cluster & 0xFF), char(big.first_cluster >> 8)};
    image.write(self, 2);
    ASSERT_TRUE(image.good());
  }

  std::vector<std::string> unnamed;
  // The look-up above has already opened this drive; the write changed the image's change time, so
  // the volume is read anew with the looping chain.
  W32Directory d("C:\\*.*");
  for (d.First(); !d.End(); d.Next()) {
    if (d.CurrentIs() != DIRECTORY_UNNAMED) continue;
    char path[300];
    d.CurrentUnnamed(path, sizeof path);
    unnamed.push_back(path);
  }
  EXPECT_EQ(unnamed, std::vector<std::string>{"C:\\Long File Name.exe"});
  W32FileReadOnly f("C:\\Long File Name.exe", -1);
  EXPECT_FALSE(f.OpenRead());
  ThreadFile t("C:\\Long File Name.exe");
  EXPECT_FALSE(t.OpenRead());
  // The damage stays with the one file: its neighbours in the same directory still read in full.
  W32FileReadOnly sound("C:\\IO.SYS", -1);
  EXPECT_EQ(ReadAll(sound), Pattern(3, 40));
}
