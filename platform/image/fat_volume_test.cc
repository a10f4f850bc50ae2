/*
 * Builds small FAT12, FAT16 and FAT32 volumes in memory, sound or damaged in one chosen way, and
 * checks what the reader makes of them. A test edits the bytes of a FatTestImage, wraps them in a
 * block source and opens a FatVolume on it; the image is finished before the source is made. From
 * there the path runs from List or Lookup to a FatEntry, through OpenFile to a FatFile with its
 * runs, and on to Read. Damage is expected to cost only the entries it touches: they turn up among
 * the skipped with a reason, while a sound neighbour, usually GOOD.TXT, stays listed. Boot sector
 * damage instead refuses the whole volume.
 */
#include "platform/image/fat_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_path_parts.h"
#include "platform/image/fat_names.h"
#include "platform/image/fat_volume_testing.h"
#include "platform/image/memory_source.h"

namespace {

// The name as a directory entry stores it: 11 bytes, the base padded with spaces to eight, then
// three of extension, and no dot. It is listed as GOOD.TXT.
const char kGood[] = "GOOD    TXT";

// Keeps the listing's order, so comparing the result also checks that entries come in the order of
// their slots.
std::vector<std::string> Names(const FatListing& l) {
  std::vector<std::string> out;
  for (const FatEntry& e : l.entries) out.push_back(e.name);
  return out;
}

// Pairs each name with its reason, so one comparison proves that nothing else was passed over and
// that the reason is the right one.
std::vector<std::pair<std::string, FatProblem>> Skipped(const FatListing& l) {
  std::vector<std::pair<std::string, FatProblem>> out;
  for (const FatSkipped& s : l.skipped) out.emplace_back(s.name, s.problem);
  return out;
}

// Fills cluster n with its own number, so that a read shows which clusters it came from.
void Mark(FatTestImage* img, uint32_t n) { std::memset(img->Bytes(img->Cluster(n)), int(n & 0xFF), 512); }

// A sound one-cluster file GOOD.TXT in the root's slot 0, cluster 40.
void AddGood(FatTestImage* img) {
  // Five bytes need just the one cluster, so the end mark set next makes the chain complete. Tests
  // that add this file must leave cluster 40 and slot 0 alone unless they mean to collide with it.
  img->Entry(img->root(), 0, kGood, kFatArchive, 40, 5);
  img->SetFat(40, img->End());
}

// GOOD.TXT and an empty directory SUB (cluster 5) in the root.
void AddGoodAndSub(FatTestImage* img) {
  AddGood(img);
  img->Entry(img->root(), 1, "SUB", kFatDirectory, 5, 0);
  // Cluster 5 is left zeroed, and a zero entry ends a directory, so SUB lists as empty until a
  // test writes entries there.
  img->SetFat(5, img->End());
}

TEST(FatVolumeTest, SoundVolumesOpenWithTheirGeometry) {
  struct Case {
    int type;
    // The FAT type follows from the cluster count: below 4,085 is FAT12, below 65,525 is FAT16,
    // and more is FAT32. Numbering starts at 2, so the last clusters are 61, 4134 and 65937, which
    // later tests rely on for links just past the end.
    uint32_t clusters;
  } cases[] = {{12, 60}, {16, 4133}, {32, 65936}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    FatTestImage img(c.type);
    MemorySource source(img.bytes);
    FatVolume vol(source);
    ASSERT_EQ(vol.status(), kFatOpenOk);
    EXPECT_EQ(vol.fat_type(), c.type);
    EXPECT_EQ(vol.cluster_size(), 512u);
    EXPECT_EQ(vol.cluster_count(), c.clusters);
    // FAT32's root takes cluster 2.
    EXPECT_EQ(vol.free_clusters(), c.clusters - (c.type == 32 ? 1 : 0));
    // The root holds no label entry yet, so the label must come from elsewhere than the root; the
    // next test shows a root entry taking its place.
    EXPECT_EQ(vol.label(), "BOOTLABEL");
    FatListing l;
    ASSERT_EQ(vol.List("\\", &l), 1);
    EXPECT_TRUE(l.entries.empty());
    EXPECT_TRUE(l.skipped.empty());
  }
}

TEST(FatVolumeTest, TheRootsLabelEntryIsTheLabelAndNoFile) {
  FatTestImage img(12);
  AddGood(&img);
  // The label is one run of 11 bytes, not a base and an extension: the E lies in byte 8, yet no
  // dot appears before it. Inner spaces stay and trailing ones go. The archive bit beside the
  // label bit makes no difference.
  img.Entry(img.root(), 1, "DISK  ONE  ", kFatVolumeLabel | kFatArchive, 0, 0);
  // With two label entries the first one counts, and neither may show up as a file.
  img.Entry(img.root(), 2, "LATER      ", kFatVolumeLabel, 0, 0);
  MemorySource source(img.bytes);
  FatVolume vol(source);
  EXPECT_EQ(vol.label(), "DISK  ONE");
  FatListing l;
  ASSERT_EQ(vol.List("", &l), 1);
  EXPECT_EQ(Names(l), std::vector<std::string>({"GOOD.TXT"}));
}

TEST(FatVolumeTest, BootSectorsThatDescribeNoSoundVolumeAreRefused) {
  struct Case {
    const char* what;
    // Gets the boot sector and the whole image, because the short source case has to cut the image
    // itself down to 511 bytes, one less than a sector. The other cases patch fields in place.
    std::function<void(unsigned char*, std::string*)> damage;
    FatOpenStatus status;
  } cases[] = {
      {"short source", [](unsigned char*, std::string* s) { s->resize(511); }, kFatOpenReadFailed},
      {"no jump, no signature",
       [](unsigned char* b, std::string*) {
         b[0] = 0;
         b[510] = 0;
       },
       kFatOpenNotFat},
      {"NTFS", [](unsigned char* b, std::string*) { std::memcpy(b + 3, "NTFS    ", 8); }, kFatOpenNotFat},
      {"exFAT", [](unsigned char* b, std::string*) { std::memcpy(b + 3, "EXFAT   ", 8); }, kFatOpenNotFat},
      {"sector size 300", [](unsigned char* b, std::string*) { EncodeU16(b + 11, 300); },
       kFatOpenBadSectorSize},
      {"sector size 0", [](unsigned char* b, std::string*) { EncodeU16(b + 11, 0); }, kFatOpenBadSectorSize},
      {"3 sectors a cluster", [](unsigned char* b, std::string*) { b[13] = 3; }, kFatOpenBadClusterSize},
      {"0 sectors a cluster", [](unsigned char* b, std::string*) { b[13] = 0; }, kFatOpenBadClusterSize},
      {"128 KiB clusters",
       [](unsigned char* b, std::string*) {
         // Each number is a power of two that could pass alone; it is the product, 1024 * 128 =
         // 131072 bytes a cluster, that must be refused.
         EncodeU16(b + 11, 1024);
         b[13] = 128;
       },
       kFatOpenBadClusterSize},
      {"no reserved sectors", [](unsigned char* b, std::string*) { EncodeU16(b + 14, 0); },
       kFatOpenBadReservedSectors},
      {"no FAT", [](unsigned char* b, std::string*) { b[16] = 0; }, kFatOpenBadFatCount},
      {"five FATs", [](unsigned char* b, std::string*) { b[16] = 5; }, kFatOpenBadFatCount},
      {"FAT size 0",
       [](unsigned char* b, std::string*) {
         // A zero 16-bit FAT size at offset 22 sends a reader to the 32-bit size at offset 36, so
         // both are cleared to leave no size at all.
         EncodeU16(b + 22, 0);
         EncodeU32(b + 36, 0);
       },
       kFatOpenBadFatSize},
      {"no root entries", [](unsigned char* b, std::string*) { EncodeU16(b + 17, 0); },
       kFatOpenBadRootEntries},
      {"total inside the FATs", [](unsigned char* b, std::string*) { EncodeU16(b + 19, 4); },
       kFatOpenBadTotalSectors},
      {"total 0", [](unsigned char* b, std::string*) { EncodeU16(b + 19, 0); }, kFatOpenBadTotalSectors},
      {"larger than the partition", [](unsigned char* b, std::string*) { EncodeU16(b + 19, 65); },
       kFatOpenLargerThanSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatTestImage img(12);
    c.damage(img.Bytes(0), &img.bytes);
    MemorySource source(img.bytes);
    FatVolume vol(source);
    EXPECT_EQ(vol.status(), c.status);
    EXPECT_FALSE(vol.valid());
    // A refused volume must look empty through its accessors as well: type 0, no clusters, no
    // label, and a List that returns 0, so a caller that goes on gets no half-read geometry.
    EXPECT_EQ(vol.fat_type(), 0);
    EXPECT_EQ(vol.cluster_count(), 0u);
    EXPECT_EQ(vol.label(), "");
    FatListing l;
    EXPECT_EQ(vol.List("", &l), 0);
  }
}

TEST(FatVolumeTest, Fat32BootSectorsAreCheckedForTheirOwnFields) {
  // The clusters run from 2 to 65937, so root cluster 65938 is the first one past the end. A FAT
  // of 10 sectors has 10 * 128 = 1280 four-byte entries, far too few for that many clusters.
  struct Case {
    const char* what;
    // In the flags at offset 40, bit 7 turns mirroring off and the low four bits number the active
    // FAT from 0. So 0x82 asks for FAT 2, while two FATs are numbered 0 and 1.
    std::function<void(unsigned char*)> damage;
    FatOpenStatus status;
  } cases[] = {
      {"root entries", [](unsigned char* b) { EncodeU16(b + 17, 16); }, kFatOpenBadRootEntries},
      {"root cluster 1", [](unsigned char* b) { EncodeU32(b + 44, 1); }, kFatOpenBadRootCluster},
      {"root cluster past the end", [](unsigned char* b) { EncodeU32(b + 44, 65938); },
       kFatOpenBadRootCluster},
      {"version 1.0", [](unsigned char* b) { EncodeU16(b + 42, 0x0100); }, kFatOpenBadVersion},
      {"active FAT 2 of 2", [](unsigned char* b) { EncodeU16(b + 40, 0x82); }, kFatOpenBadFatCount},
      {"FAT too small", [](unsigned char* b) { EncodeU32(b + 36, 10); }, kFatOpenBadFatSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatTestImage img(32);
    c.damage(img.Bytes(0));
    MemorySource source(img.bytes);
    EXPECT_EQ(FatVolume(source).status(), c.status);
  }
}

TEST(FatVolumeTest, Fat32WithMirroringOffReadsTheActiveFat) {
  FatTestImage img(32);
  // 1024 bytes need two clusters, so the file is sound only if the link from 10 to 11 is seen.
  img.Entry(img.root(), 0, "DATA    BIN", kFatArchive, 10, 1024);
  img.SetFat(10, 11);
  img.SetFat(11, img.End());
  // The first FAT says the chain ends at once; only the second is live.
  EncodeU32(img.Bytes(32 * 512 + 10 * 4), 0x0FFFFFFF);
  // Bit 7 turns mirroring off and the low bits pick FAT 1, the second. The write above ended the
  // chain at cluster 10 in the first FAT.
  EncodeU16(img.Bytes(40), 0x81);
  MemorySource source(img.bytes);
  FatVolume vol(source);
  ASSERT_TRUE(vol.valid());
  FatListing l;
  ASSERT_EQ(vol.List("", &l), 1);
  // Were the first FAT read, the chain would be one cluster short of the size and DATA.BIN would
  // be among the skipped instead.
  EXPECT_EQ(Names(l), std::vector<std::string>({"DATA.BIN"}));
}

// A file whose chain jumps about reads back cluster for cluster, in runs of
// consecutive clusters, with every FAT width (and FAT32's high cluster word).
TEST(FatVolumeTest, ChainsOfEveryWidthReadAsRuns) {
  for (int type : {12, 16, 32}) {
    SCOPED_TRACE(type);
    FatTestImage img(type);
    // FAT32's far cluster needs more than 16 bits: cut to 16 it would be 0x11, and the run offset
    // checked below would be wrong. All three lie within their volume, and their low bytes differ
    // from those of the other clusters, so the marks tell them apart.
    const uint32_t far = type == 12 ? 50 : type == 16 ? 4000 : 0x10011;
    const uint32_t chain[] = {5, 6, 7, far, 9, 10};
    // FAT32's top four bits are reserved, no part of the cluster number.
    const uint32_t reserved = type == 32 ? 0xF0000000u : 0;
    for (size_t i = 0; i < 6; ++i) {
      // The reserved bits are set on the end mark too, so it must be recognised after they are
      // masked off, just as a link must.
      img.SetFat(chain[i], (i + 1 < 6 ? chain[i + 1] : img.End()) | reserved);
      Mark(&img, chain[i]);
    }
    // 2660 bytes: five full clusters and 100 bytes of the sixth, so the end of the file falls
    // inside the last run.
    const uint32_t size = 5 * 512 + 100;
    img.Entry(img.root(), 0, "DATA    BIN", kFatArchive | kFatReadOnly, 5, size);
    MemorySource source(img.bytes);
    FatVolume vol(source);
    ASSERT_TRUE(vol.valid());
    FatEntry e;
    ASSERT_EQ(vol.Lookup("\\data.bin", &e), 1);
    EXPECT_EQ(e.size, size);
    EXPECT_EQ(e.first_cluster, 5u);
    EXPECT_EQ(e.attributes, kFatArchive | kFatReadOnly);
    // The date packs years since 1980 from bit 9 up, the month in bits 5 to 8 and the day below.
    // The time packs hours from bit 11, minutes from bit 5 and seconds halved, so its 3 stands for
    // 6 seconds.
    EXPECT_EQ(e.date, (21 << 9) | (2 << 5) | 3);
    EXPECT_EQ(e.time, (4 << 11) | (5 << 5) | 3);
    FatFile f;
    ASSERT_EQ(vol.OpenFile(e, &f), 1);
    // Clusters 5 to 7 join into one run, the far cluster stands alone, and 9 and 10 join again.
    // Runs count whole clusters, 6 * 512 = 3072 bytes here, so it is the file's size of 2660 that
    // has to stop a read.
    ASSERT_EQ(f.runs.size(), 3u);
    EXPECT_EQ(f.runs[0].offset, img.Cluster(5));
    EXPECT_EQ(f.runs[0].length, 3 * 512u);
    EXPECT_EQ(f.runs[1].offset, img.Cluster(far));
    EXPECT_EQ(f.runs[1].length, 512u);
    EXPECT_EQ(f.runs[2].offset, img.Cluster(9));
    EXPECT_EQ(f.runs[2].length, 2 * 512u);

    // The buffer is 50 bytes longer than the file, so the read must come back with the size and
    // not with the slack of the last cluster.
    std::string all(size + 50, '?');
    ASSERT_EQ(vol.Read(f, 0, &all[0], all.size()), int64_t(size));
    all.resize(size);
    std::string want;
    for (size_t i = 0; i < 6; ++i) want.append(i < 5 ? 512 : 100, char(chain[i] & 0xFF));
    EXPECT_EQ(all, want);
    // Reads that start inside a run and cross into the next.
    std::string part(600, '?');
    // The read starts at 1526 and touches all three runs: 10 bytes from cluster 7, 512 from the
    // far cluster and 78 from cluster 9.
    ASSERT_EQ(vol.Read(f, 3 * 512 - 10, &part[0], part.size()), 600);
    EXPECT_EQ(part, want.substr(3 * 512 - 10, 600));
    // A read at the end of the file gives 0, which is no failure, and one that reaches over the
    // end gives the bytes up to it.
    EXPECT_EQ(vol.Read(f, size, &part[0], 1), 0);
    EXPECT_EQ(vol.Read(f, size - 1, &part[0], 10), 1);
  }
}

TEST(FatVolumeTest, DamagedChainsPassTheFileOverWithTheReason) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> fat;  // cluster, next (0xFFFFFFFF: the end mark)
    // The size sets how many links are followed, so it is large enough to reach the damage: 3 *
    // 512 takes the walk from 2 to 3 and back to 2, and 2 * 512 + 1 needs a third cluster where
    // the chain has two.
    uint32_t first, size;
    // One reason covers each link that is neither an end mark nor a cluster from 2 to 61: 62, 0,
    // 1, reserved values and the bad mark alike. Loops also link twice to one cluster, or back to
    // the start, but must be named as loops and not as crossings. In the crossed cases no
    // directory entry owns cluster 4, so the link in the FAT is enough to count.
    FatProblem problem;
  } cases[] = {
      {"loop back to the start", {{2, 3}, {3, 2}}, 2, 3 * 512, kFatChainLoops},
      {"loop inside", {{2, 3}, {3, 4}, {4, 3}}, 2, 9 * 512, kFatChainLoops},
      {"points at itself", {{2, 2}}, 2, 2 * 512, kFatChainLoops},
      {"past the volume", {{2, 62}}, 2, 2 * 512, kFatChainPastVolume},
      {"reserved value", {{2, 0xFF0}}, 2, 2 * 512, kFatChainPastVolume},
      {"into a free cluster", {{2, 0}}, 2, 2 * 512, kFatChainPastVolume},
      {"into cluster 1", {{2, 1}}, 2, 2 * 512, kFatChainPastVolume},
      {"bad cluster", {{2, 0xFF7}}, 2, 2 * 512, kFatChainPastVolume},
      {"first cluster past the volume", {}, 70, 10, kFatChainPastVolume},
      {"ends early", {{2, 3}, {3, 0xFFFFFFFF}}, 2, 2 * 512 + 1, kFatChainEndsEarly},
      {"size without clusters", {}, 0, 1, kFatChainEndsEarly},
      {"runs into another chain", {{2, 3}, {3, 0xFFFFFFFF}, {4, 3}}, 2, 2 * 512, kFatChainCrossed},
      {"another chain runs into its start", {{4, 2}, {2, 0xFFFFFFFF}}, 2, 512, kFatChainCrossed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatTestImage img(12);
    AddGood(&img);
    // The end mark depends on the FAT width, so the table holds a placeholder that is turned into
    // the image's own mark here.
    for (const auto& f : c.fat) img.SetFat(f.first, f.second == 0xFFFFFFFF ? img.End() : f.second);
    img.Entry(img.root(), 1, "BAD     EXE", kFatArchive, c.first, c.size);
    MemorySource source(img.bytes);
    FatVolume vol(source);
    ASSERT_TRUE(vol.valid());
    FatListing l;
    ASSERT_EQ(vol.List("", &l), 1);
    EXPECT_EQ(Names(l), std::vector<std::string>({"GOOD.TXT"}));
    EXPECT_EQ(Skipped(l), (std::vector<std::pair<std::string, FatProblem>>{{"BAD.EXE", c.problem}}));
    FatEntry e;
    FatProblem problem = kFatProblemNone;
    // Asking for the file by name must fail with the same reason as the listing gives, so a caller
    // can tell damage from a missing name.
    EXPECT_EQ(vol.Lookup("BAD.EXE", &e, &problem), 0);
    EXPECT_EQ(problem, c.problem);
  }
}

// Two entries anywhere in the tree that start at one cluster share their
// chain; both are passed over, wherever they are.
TEST(FatVolumeTest, EntriesThatStartAtOneClusterArePassedOver) {
  struct Case {
    const char* what;
    int type;
    // An empty file needs no cluster, so its start at 40 claims nothing and it is delivered. With
    // a size, or as a directory, the same start makes both entries suspect.
    uint8_t attributes;  // of the second entry, in \SUB
    uint32_t first, size;
    FatProblem problem;  // for both entries
  } cases[] = {
      {"a file in another directory", 12, kFatArchive, 40, 5, kFatChainCrossed},
      {"a directory", 12, kFatDirectory, 40, 0, kFatChainCrossed},
      {"an empty file", 12, kFatArchive, 40, 0, kFatProblemNone},
      {"FAT32's root cluster", 32, kFatArchive, 2, 5, kFatChainCrossed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatTestImage img(c.type);
    AddGood(&img);  // GOOD.TXT at cluster 40
    const uint64_t root = img.root();
    img.Entry(root, 1, "SUB", kFatDirectory, 5, 0);
    img.SetFat(5, img.End());
    img.Entry(img.Cluster(5), 0, "OTHER", c.attributes, c.first, c.size);
    MemorySource source(img.bytes);
    FatVolume vol(source);
    FatListing l;
    // The clash is with an entry in the root, so listing SUB alone has to take account of starts
    // in other directories.
    ASSERT_EQ(vol.List("SUB", &l), 1);
    if (c.problem == kFatProblemNone) {
      EXPECT_EQ(Names(l), std::vector<std::string>({"OTHER"}));
      continue;
    }
    EXPECT_EQ(Skipped(l), (std::vector<std::pair<std::string, FatProblem>>{{"OTHER", c.problem}}));
    // In the root cluster case GOOD.TXT is not involved, so there is nothing more to check. The
    // listing is filled again below, and the comparison holds only if List replaces the old
    // contents.
    if (c.first == 40) {
      ASSERT_EQ(vol.List("", &l), 1);
      EXPECT_EQ(Skipped(l), (std::vector<std::pair<std::string, FatProblem>>{{"GOOD.TXT", c.problem}}));
      FatEntry e;
      FatProblem problem = kFatProblemNone;
      EXPECT_EQ(vol.Lookup("GOOD.TXT", &e, &problem), 0);
      EXPECT_EQ(problem, c.problem);
    }
  }
}

TEST(FatVolumeTest, ChainsAreReadOnlyAsFarAsTheSizeNeeds) {
  FatTestImage img(12);
  // Past the one cluster the size needs, the chain is garbage that is never followed.
  img.SetFat(2, 70);
  // The size is exactly one cluster. A single byte more would need the link to 70, which lies past
  // the last cluster, 61.
  img.Entry(img.root(), 0, "SHORT   TXT", kFatArchive, 2, 512);
  img.Entry(img.root(), 1, "EMPTY   TXT", kFatArchive, 0, 0);
  MemorySource source(img.bytes);
  FatVolume vol(source);
  FatListing l;
  ASSERT_EQ(vol.List("", &l), 1);
  EXPECT_EQ(Names(l), std::vector<std::string>({"SHORT.TXT", "EMPTY.TXT"}));
  FatFile f;
  // An empty file opens with no runs although its first cluster is 0, which for a file with a size
  // would be a chain that ends early.
  ASSERT_EQ(vol.OpenFile(l.entries[1], &f), 1);
  EXPECT_TRUE(f.runs.empty());
  char c;
  EXPECT_EQ(vol.Read(f, 0, &c, 1), 0);
}

TEST(FatVolumeTest, DirectoriesThatLeadBackUpArePassedOver) {
  // \SUB (cluster 5) holds DEEP (cluster 6); a directory LOOP is added to one of the three.
  struct Case {
    const char* what;
    const char* dir;   // where LOOP is
    uint32_t cluster;  // where it leads (0: the root)
  } cases[] = {
      {"root entry to the root", "", 0},
      {"entry to the directory itself", "SUB", 5},
      {"entry to the parent", "SUB\\DEEP", 5},
      {"entry to the root", "SUB\\DEEP", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatTestImage img(12);
    img.Entry(img.root(), 0, "SUB        ", kFatDirectory, 5, 0);
    img.SetFat(5, img.End());
    // The dot entries lead to the directory itself and to its parent, as LOOP does, but they
    // belong to the format and must not be reported. A parent that is the root is written as
    // cluster 0.
    img.Entry(img.Cluster(5), 0, ".          ", kFatDirectory, 5, 0);
    img.Entry(img.Cluster(5), 1, "..         ", kFatDirectory, 0, 0);
    img.Entry(img.Cluster(5), 2, "DEEP       ", kFatDirectory, 6, 0);
    img.SetFat(6, img.End());
    img.Entry(img.Cluster(6), 0, ".          ", kFatDirectory, 6, 0);
    img.Entry(img.Cluster(6), 1, "..         ", kFatDirectory, 5, 0);
    // After the directory's last entry.
    if (c.dir[0] == 0) {
      img.Entry(img.root(), 1, "LOOP       ", kFatDirectory, c.cluster, 0);
    } else {
      const bool sub = std::string(c.dir) == "SUB";
      // The slot must be the next free one, 3 in SUB and 2 in DEEP, because a zero slot before it
      // would end the directory and hide LOOP.
      img.Entry(img.Cluster(sub ? 5 : 6), sub ? 3 : 2, "LOOP       ", kFatDirectory, c.cluster, 0);
    }
    MemorySource source(img.bytes);
    FatVolume vol(source);
    FatListing l;
    ASSERT_EQ(vol.List(c.dir, &l), 1);
    // In two cases LOOP starts at SUB's cluster, which between unrelated entries counts as crossed
    // chains. An entry that leads to the root, its own directory or its parent is a loop instead,
    // and only LOOP is passed over: SUB and DEEP stay reachable.
    EXPECT_EQ(Skipped(l), (std::vector<std::pair<std::string, FatProblem>>{{"LOOP", kFatDirectoryLoop}}));
    FatProblem problem = kFatProblemNone;
    // The refused directory cannot be entered by its path either, and the caller learns the same
    // reason.
    EXPECT_EQ(vol.List((std::string(c.dir) + "\\LOOP").c_str(), &l, &problem), 0);
    EXPECT_EQ(problem, kFatDirectoryLoop);

    // Reached by places, from the root down through the listings, the
    // directory lists the same.
    std::vector<uint32_t> place;
    ASSERT_EQ(vol.Locate("", &place), 1);
    // For the root there are no parts, so the place stays as Locate gave it. For SUB\DEEP the walk
    // takes two steps, each finding the name in the listing of the place reached so far.
    for (const std::string& part : DosPathParts(c.dir)) {
      FatListing up;
      ASSERT_EQ(vol.ListAt(place, &up), 1);
      auto it = std::find_if(up.entries.begin(), up.entries.end(),
                             [&](const FatEntry& e) { return e.name == part; });
      ASSERT_NE(it, up.entries.end());
      // The place is input and output at once: each step turns a directory's place into that of
      // the child just found.
      vol.Descend(place, *it, &place);
    }
    std::vector<uint32_t> located;
    ASSERT_EQ(vol.Locate(c.dir, &located), 1);
    // Walking down by entries and resolving the path must give equal places, so either may be
    // handed to ListAt.
    EXPECT_EQ(place, located);
    FatListing at, by_path;
    ASSERT_EQ(vol.ListAt(place, &at), 1);
    ASSERT_EQ(vol.List(c.dir, &by_path), 1);
    EXPECT_EQ(Names(at), Names(by_path));
    EXPECT_EQ(Skipped(at), (std::vector<std::pair<std::string, FatProblem>>{{"LOOP", kFatDirectoryLoop}}));
  }
}

TEST(FatVolumeTest, PlacesLeadOnlyToDirectories) {
  FatTestImage img(16);
  AddGoodAndSub(&img);
  MemorySource source(img.bytes);
  FatVolume vol(source);
  std::vector<uint32_t> place;
  // The file exists, but a place stands for a directory, so it is refused just like a missing
  // name.
  EXPECT_EQ(vol.Locate("\\GOOD.TXT", &place), 0);
  EXPECT_EQ(vol.Locate("\\NONE", &place), 0);
  ASSERT_EQ(vol.Locate("\\SUB", &place), 1);
  // A place starts with 0 for the root and goes on with the first cluster of each directory on the
  // way down.
  EXPECT_EQ(place, (std::vector<uint32_t>{0, 5}));
  FatListing l;
  ASSERT_EQ(vol.ListAt(place, &l), 1);
  EXPECT_TRUE(l.entries.empty());
  // A place outside the volume reads nothing.
  EXPECT_EQ(vol.ListAt({0, 0xFFFFFF}, &l), 0);
  // An empty place lacks even the root's 0 and must be refused, not taken for the root.
  EXPECT_EQ(vol.ListAt({}, &l), 0);
}

// A chain of n clusters from cluster 50, stepping over GOOD.TXT's cluster 40.
void LongChain(FatTestImage* img, uint32_t n) {
  uint32_t c = 50;
  // Writes n - 1 links; the end mark after the loop closes the last cluster, so n = 1 gives
  // cluster 50 alone.
  for (uint32_t i = 1; i < n; ++i) {
    // The FAT16 image ends at cluster 4134, so the chain wraps to 2. From 50 to 4134 are 4,085
    // clusters, and a chain of 4,096 goes on through 2 to 12. With cluster 40 left out there is
    // room for 4,132; a longer chain would run back into 50.
    const uint32_t next = c + 1 < 4135 ? c + 1 : 2;
    img->SetFat(c, next == 40 ? 41 : next);
    c = next == 40 ? 41 : next;
  }
  img->SetFat(c, img->End());
}

TEST(FatVolumeTest, DirectoryChainsThatLoopOrNeverEndArePassedOver) {
  struct Case {
    const char* what;
    std::function<void(FatTestImage*)> chain;
    FatProblem problem;
  } cases[] = {
      {"loop",
       [](FatTestImage* i) {
         i->SetFat(50, 51);
         i->SetFat(51, 50);
       },
       kFatChainLoops},
      {"past the volume", [](FatTestImage* i) { i->SetFat(50, 5000); }, kFatChainPastVolume},
      {"2 MiB", [](FatTestImage* i) { LongChain(i, 4096); }, kFatProblemNone},
      {"over 2 MiB", [](FatTestImage* i) { LongChain(i, 4097); }, kFatDirectoryTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatTestImage img(16);
    AddGood(&img);
    img.Entry(img.root(), 1, "SUB        ", kFatDirectory, 50, 0);
    c.chain(&img);
    MemorySource source(img.bytes);
    FatVolume vol(source);
    FatListing l;
    // The damage shows in the listing of the parent, before anyone tries to enter SUB.
    ASSERT_EQ(vol.List("", &l), 1);
    if (c.problem == kFatProblemNone) {
      // 4,096 clusters of 512 bytes are the most a directory may have.
      EXPECT_EQ(Names(l), std::vector<std::string>({"GOOD.TXT", "SUB"}));
      continue;
    }
    EXPECT_EQ(Names(l), std::vector<std::string>({"GOOD.TXT"}));
    EXPECT_EQ(Skipped(l), (std::vector<std::pair<std::string, FatProblem>>{{"SUB", c.problem}}));
  }
}

TEST(FatVolumeTest, Fat32RootChainIsFollowedAndItsDamageReported) {
  FatTestImage img(32);
  img.SetFat(2, 3);
  img.SetFat(3, img.End());
  // Sixteen entries of 32 bytes fill the 512-byte cluster, leaving no zero entry to end the
  // directory, so the reader has to follow the chain to cluster 3. Their equal names are all kept,
  // hence 17 entries.
  for (int slot = 0; slot < 16; ++slot) img.Entry(img.Cluster(2), slot, "FIRST   TXT", kFatArchive, 0, 0);
  img.Entry(img.Cluster(3), 0, "SECOND  TXT", kFatArchive, 0, 0);
  {
    MemorySource source(img.bytes);
    FatVolume vol(source);
    FatListing l;
    ASSERT_EQ(vol.List("", &l), 1);
    ASSERT_EQ(l.entries.size(), 17u);
    EXPECT_EQ(l.entries[16].name, "SECOND.TXT");
  }
  // Turns the chain into 2, 3, 2. The volume opened before the change is gone by now, so a new one
  // reads the altered FAT.
  img.SetFat(3, 2);
  MemorySource source(img.bytes);
  FatVolume vol(source);
  // A damaged root chain does not keep the volume from opening. There is no parent listing to pass
  // the root over in, so List itself fails and gives the reason.
  ASSERT_TRUE(vol.valid());
  FatListing l;
  FatProblem problem = kFatProblemNone;
  EXPECT_EQ(vol.List("", &l, &problem), 0);
  EXPECT_EQ(problem, kFatChainLoops);
}

TEST(FatVolumeTest, LongNamesAreTakenOnlyWhenTheirSequenceIsSound) {
  const char short11[] = "ALONGF~1TXT";
  const uint8_t sum = FatShortNameChecksum(reinterpret_cast<const unsigned char*>(short11));
  // A long-name entry holds 13 UTF-16 units, so the head fills the first piece exactly and the
  // tail goes into the second.
  const std::u16string head = u"A long file n", tail = u"ame.txt";
  struct Piece {
    // The piece's number, with 0x40 added on the last piece, which is stored first: 0x42 is piece
    // 2 and the last, 0x01 is piece 1. In 0x55 the number is 21, more than the 20 pieces a name of
    // up to 255 units can need.
    uint8_t order;
    // Added to the right checksum. With 1 on both pieces they agree with each other but not with
    // the 8.3 name; with 1 on a single piece they disagree among themselves.
    int checksum_delta;
    bool tail;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    bool deleted_between;
    const char* name;
  } cases[] = {
      {"sound", {{0x42, 0, true}, {0x01, 0, false}}, false, "A long file name.txt"},
      {"checksum of another entry", {{0x42, 1, true}, {0x01, 1, false}}, false, "ALONGF~1.TXT"},
      {"one piece's checksum differs", {{0x42, 0, true}, {0x01, 1, false}}, false, "ALONGF~1.TXT"},
      {"first piece missing", {{0x42, 0, true}}, false, "ALONGF~1.TXT"},
      {"last flag missing", {{0x02, 0, true}, {0x01, 0, false}}, false, "ALONGF~1.TXT"},
      {"order out of range", {{0x55, 0, true}, {0x01, 0, false}}, false, "ALONGF~1.TXT"},
      {"deleted entry between", {{0x42, 0, true}, {0x01, 0, false}}, true, "ALONGF~1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatTestImage img(12);
    int slot = 0;
    for (const Piece& p : c.pieces)
      img.LongEntry(img.root(), slot++, p.order, uint8_t(sum + p.checksum_delta), p.tail ? tail : head);
    // The deleted entry sits between the pieces and the 8.3 entry, which must follow its long name
    // directly for the two to belong together.
    if (c.deleted_between) img.Entry(img.root(), slot++, "\xE5OLD    TXT", kFatArchive, 0, 0);
    img.Entry(img.root(), slot, short11, kFatArchive, 0, 0);
    MemorySource source(img.bytes);
    FatVolume vol(source);
    FatListing l;
    ASSERT_EQ(vol.List("", &l), 1);
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].name, c.name);
    EXPECT_EQ(l.entries[0].short_name, "ALONGF~1.TXT");
    // An unsound long name is dropped without a report: the file stays, under its 8.3 name.
    EXPECT_TRUE(l.skipped.empty());
  }
}

TEST(FatVolumeTest, NamesThatCannotBeDeliveredArePassedOver) {
  const char short11[] = "NAME~1     ";
  const uint8_t sum = FatShortNameChecksum(reinterpret_cast<const unsigned char*>(short11));
  struct Case {
    const char* what;
    // A long name that holds just a terminator is not empty in this sense: its entry is written,
    // and the reader must fall back to the 8.3 name. When a long name has units that cannot be
    // delivered, there is no such fallback and the file is passed over.
    std::u16string long_name;  // empty: the 8.3 name alone
    // Some of these literals are split after a hex escape because the next letter, such as B or E,
    // would otherwise be read as another hex digit.
    const char* name11;
    FatCharset charset;
    // The name in the report has a question mark for each character that could not be delivered,
    // so the user can still recognise the file.
    const char* skipped;  // null: delivered as `delivered`
    FatProblem problem;
    const char* delivered;
  } cases[] = {
      {"control byte in an 8.3 name", u"",
       "A\x01"
       "B     TXT",
       kFatUtf8, "A?B.TXT", kFatNameControlBytes, nullptr},
      {"slash in an 8.3 name", u"", "A/B     TXT", kFatUtf8, "A?B.TXT", kFatNameControlBytes, nullptr},
      {"control unit in a long name", u"bad\x0007name", short11, kFatUtf8, "bad?name", kFatNameControlBytes,
       nullptr},
      {"backslash in a long name", u"a\\b", short11, kFatUtf8, "a?b", kFatNameControlBytes, nullptr},
      {"lone surrogate", u"x\xD800y", short11, kFatUtf8, "x?y", kFatNameNotConvertible, nullptr},
      {"CJK into 1252", u"\x4E2D.txt", short11, kFatWindows1252, "?.txt", kFatNameNotConvertible, nullptr},
      {"empty long name", std::u16string(1, u'\0'), short11, kFatUtf8, nullptr, kFatProblemNone, "NAME~1"},
      {"CJK into UTF-8", u"\x4E2D.txt", short11, kFatUtf8, nullptr, kFatProblemNone, "\xE4\xB8\xAD.txt"},
      {"surrogate pair into UTF-8", u"\xD83D\xDE00", short11, kFatUtf8, nullptr, kFatProblemNone,
       "\xF0\x9F\x98\x80"},
      {"euro into 1252", u"\x20AC", short11, kFatWindows1252, nullptr, kFatProblemNone, "\x80"},
      {"OEM 850 byte into UTF-8", u"",
       "STRA\xE1"
       "E  TXT",
       kFatUtf8, nullptr, kFatProblemNone,
       "STRA\xC3\x9F"
       "E.TXT"},
      {"OEM 850 byte into 1252", u"",
       "STRA\xE1"
       "E  TXT",
       kFatWindows1252, nullptr, kFatProblemNone,
       "STRA\xDF"
       "E.TXT"},
      {"OEM box drawing into 1252", u"", "BOX\xC4       ", kFatWindows1252, "BOX?", kFatNameNotConvertible,
       nullptr},
      {"leading 0x05 stands for 0xE5", u"",
       "\x05"
       "BC     TXT",
       kFatUtf8, nullptr, kFatProblemNone,
       "\xC3\x95"
       "BC.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatTestImage img(12);
    AddGood(&img);
    int slot = 1;
    // 0x41 marks piece 1 as also the last, so one entry carries the whole name.
    if (!c.long_name.empty()) img.LongEntry(img.root(), slot++, 0x41, sum, c.long_name);
    img.Entry(img.root(), slot, c.name11, kFatArchive, 0, 0);
    MemorySource source(img.bytes);
    // The charset decides how names are delivered, the code page how the bytes of 8.3 names are
    // read. Byte 0xE1 is sharp s in 850 and comes out as two bytes in UTF-8 but as 0xDF in
    // Windows-1252.
    FatVolume vol(source, c.charset, kFatOem850);
    FatListing l;
    ASSERT_EQ(vol.List("", &l), 1);
    if (c.skipped) {
      EXPECT_EQ(Names(l), std::vector<std::string>({"GOOD.TXT"}));
      EXPECT_EQ(Skipped(l), (std::vector<std::pair<std::string, FatProblem>>{{c.skipped, c.problem}}));
    } else {
      EXPECT_EQ(Names(l), std::vector<std::string>({"GOOD.TXT", c.delivered}));
      EXPECT_TRUE(l.skipped.empty());
    }
  }
}

// Every ASCII character in a long and in an 8.3 name: delivered as it is,
// or the name refused for the characters Windows forbids in names.
TEST(FatVolumeTest, NamesHoldEveryAsciiCharacterButTheForbiddenOnes) {
  const std::string forbidden = "\\/:*?\"<>|\x7F";
  for (int c = 1; c < 0x80; ++c) {
    SCOPED_TRACE(c);
    const bool refused = c < 0x20 || forbidden.find(char(c)) != std::string::npos;
    // The closing zero is among the four units passed, so the name has to stop before it.
    const uint16_t units[] = {'a', uint16_t(c), 'b', 0};
    std::string name;
    EXPECT_EQ(FatLongName(units, 4, kFatUtf8, &name), refused ? kFatNameControlBytes : kFatProblemNone);
    EXPECT_EQ(name, std::string("a") + (refused ? '?' : char(c)) + "b");
    if (c == ' ') continue;  // trailing spaces pad an 8.3 name
    unsigned char name11[12] = "AXB     TXT";
    name11[1] = uint8_t(c);
    std::string stored, shown;
    // The flags 0x18 ask for base and extension in lower case. This must change only the shown
    // name; the stored one keeps the letters as they are on disk.
    const FatProblem p = FatShortName(name11, 0x18, kFatOem850, kFatUtf8, &stored, &shown);
    EXPECT_EQ(p, refused ? kFatNameControlBytes : kFatProblemNone);
    const char as = refused ? '?' : char(c);
    EXPECT_EQ(stored, std::string("A") + as + "B.TXT");
    // Only A to Z gain 32: for Q the shown name is aqb.txt and the stored one AQB.TXT, while
    // digits and signs stay as they are.
    EXPECT_EQ(shown, std::string("a") + (as >= 'A' && as <= 'Z' ? char(as + 32) : as) + "b.txt");
  }
  // Padding ends the base and the extension; no extension, no dot.
  struct Short {
    const char* name11;
    // 0x08 lowers the base and 0x10 the extension, each on its own. Spaces inside a part, as in "A
    // B", belong to the name; only those at its end are padding.
    uint8_t flags;
    const char* stored;
    const char* shown;
  } shorts[] = {
      {"AB         ", 0x18, "AB", "ab"},
      {"AB      T  ", 0x10, "AB.T", "AB.t"},
      {"A B     T X", 0x08, "A B.T X", "a b.T X"},
      {"ABCDEFGHIJK", 0x00, "ABCDEFGH.IJK", "ABCDEFGH.IJK"},
  };
  for (const Short& c : shorts) {
    SCOPED_TRACE(c.name11);
    std::string stored, shown;
    EXPECT_EQ(FatShortName(reinterpret_cast<const unsigned char*>(c.name11), c.flags, kFatOem850, kFatUtf8,
                           &stored, &shown),
              kFatProblemNone);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(FatVolumeTest, ShortNamesShowTheirLowerCaseFlagsAndOemCodePage) {
  struct Case {
    uint8_t flags;
    FatOemCodePage oem;
    const char* name;
  } cases[] = {
      {0x00, kFatOem850, "README.TXT"},
      {0x08, kFatOem850, "readme.TXT"},
      {0x10, kFatOem850, "README.txt"},
      {0x18, kFatOem850, "readme.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FatTestImage img(12);
    img.Entry(img.root(), 0, "README  TXT", kFatArchive, 0, 0);
    // Byte 12 of a directory entry holds the case flags. The entry is in slot 0, so its bytes
    // start where the root does.
    img.Bytes(img.root())[12] = c.flags;
    MemorySource source(img.bytes);
    FatVolume vol(source, kFatUtf8, c.oem);
    FatListing l;
    ASSERT_EQ(vol.List("", &l), 1);
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].name, c.name);
    // The short name ignores the case flags, so it is the same in all four cases.
    EXPECT_EQ(l.entries[0].short_name, "README.TXT");
  }
  // Byte 0x9B is o-slash in 850 and the cent sign in 437.
  std::string name;
  std::string shown;
  const unsigned char raw[] = "\x9B       TXT";
  ASSERT_EQ(FatShortName(raw, 0, kFatOem437, kFatUtf8, &name, &shown), kFatProblemNone);
  EXPECT_EQ(name, "\xC2\xA2.TXT");
  ASSERT_EQ(FatShortName(raw, 0, kFatOem850, kFatUtf8, &name, &shown), kFatProblemNone);
  EXPECT_EQ(name, "\xC3\xB8.TXT");
}

// The checksum rotates the running byte right by one bit and adds the next of the 11 bytes,
// dropping the carry: R gives 0x52, then E gives 0x29 + 0x45 = 0x6E, and so on to 0x73. The
// padding spaces count too.
TEST(FatVolumeTest, ShortNameChecksumMatchesTheFormat) {
  // Values a long-name entry made for these 8.3 names carries.
  EXPECT_EQ(FatShortNameChecksum(reinterpret_cast<const unsigned char*>("README  TXT")), 0x73);
  EXPECT_EQ(FatShortNameChecksum(reinterpret_cast<const unsigned char*>("ALONGF~1TXT")), 0x02);
}

TEST(FatVolumeTest, DeletedEntriesDotsAndWhatFollowsTheEndAreNoFiles) {
  FatTestImage img(12);
  img.Entry(img.root(), 0,
            "\xE5"
            "ONE    TXT",
            kFatArchive, 0, 0);
  // Dot entries are ignored in the root as well, and with cluster 0 they must not be taken for
  // directories that lead back to it.
  img.Entry(img.root(), 1, ".          ", kFatDirectory, 0, 0);
  img.Entry(img.root(), 2, "..         ", kFatDirectory, 0, 0);
  // Hidden and system files are delivered like others; the attributes are passed on for the caller
  // to judge.
  img.Entry(img.root(), 3, kGood, kFatArchive | kFatHidden | kFatSystem, 40, 5);
  img.SetFat(40, img.End());
  img.Entry(img.root(), 5, "AFTER   TXT", kFatArchive, 0, 0);  // slot 4 is zero: the end
  MemorySource source(img.bytes);
  FatVolume vol(source);
  FatListing l;
  ASSERT_EQ(vol.List("", &l), 1);
  EXPECT_EQ(Names(l), std::vector<std::string>({"GOOD.TXT"}));
  EXPECT_EQ(l.entries[0].attributes, kFatArchive | kFatHidden | kFatSystem);
  EXPECT_TRUE(l.skipped.empty());
}

TEST(FatVolumeTest, PathsAreLookedUpByLongOrShortNameWithoutRegardToCase) {
  FatTestImage img(16);
  const char short11[] = "PROGRA~1   ";
  const uint8_t sum = FatShortNameChecksum(reinterpret_cast<const unsigned char*>(short11));
  img.LongEntry(img.root(), 0, 0x41, sum, u"Program Files");
  img.Entry(img.root(), 1, short11, kFatDirectory, 5, 0);
  img.SetFat(5, img.End());
  // Written into cluster 5, the directory's own, so finding it takes a step through Program Files.
  img.Entry(img.Cluster(5), 0, "TOOL    EXE", kFatArchive, 6, 3);
  img.SetFat(6, img.End());
  MemorySource source(img.bytes);
  FatVolume vol(source);
  struct Case {
    // Both slashes separate parts, and a .. at the root stays there. The root itself is found with
    // an empty name. A part must match a whole name, so \Program does not find Program Files, and
    // a file cannot have a child.
    const char* path;
    int found;
    const char* name;
  } cases[] = {
      {"\\Program Files\\TOOL.EXE", 1, "TOOL.EXE"},
      {"PROGRAM FILES/tool.exe", 1, "TOOL.EXE"},
      {"\\progra~1\\Tool.Exe", 1, "TOOL.EXE"},
      {"\\..\\.\\PROGRA~1\\..\\PROGRA~1\\TOOL.EXE", 1, "TOOL.EXE"},
      {"\\PROGRA~1", 1, "Program Files"},
      {"\\", 1, ""},
      {"\\PROGRA~1\\TOOL.EXE\\X", 0, nullptr},
      {"\\PROGRA~1\\NONE.EXE", 0, nullptr},
      {"\\Program", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FatEntry e;
    // Starts with a reason on purpose: Lookup must reset it to none, also when the name is simply
    // not there.
    FatProblem problem = kFatChainLoops;
    EXPECT_EQ(vol.Lookup(c.path, &e, &problem), c.found);
    EXPECT_EQ(problem, kFatProblemNone);
    if (c.found) {
      EXPECT_EQ(e.name, c.name);
    }
  }
  FatListing l;
  EXPECT_EQ(vol.List("\\PROGRA~1\\TOOL.EXE", &l), 0);
}

// A source whose reads can be made to fail once the volume is open.
class FailingSource : public BlockSource {
 public:
  explicit FailingSource(const std::string& bytes) : inner_(bytes) {}
  uint64_t Size() const override { return inner_.Size(); }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override {
    // Gives 0 while failing and otherwise 1 or 0 as the inner source succeeds or not. The size
    // stays readable, so only reads are affected.
    return !fail && inner_.ReadAt(offset, buf, n);
  }
  bool fail = false;

 private:
  MemorySource inner_;
};

TEST(FatVolumeTest, ReadsTheSourceRefusesAreReportedAsFailures) {
  FatTestImage img(12);
  AddGoodAndSub(&img);
  FailingSource source(img.bytes);
  FatVolume vol(source);
  ASSERT_TRUE(vol.valid());
  FatEntry e;
  // This lookup parses the root, and the listing after the switch depends on that; SUB is left
  // unread so that its first read comes when the source refuses.
  ASSERT_EQ(vol.Lookup("GOOD.TXT", &e), 1);
  FatFile f;
  ASSERT_EQ(vol.OpenFile(e, &f), 1);
  source.fail = true;
  char buf[5];
  // A refused read gives -1, which keeps it apart from the 0 at the end of a file.
  EXPECT_EQ(vol.Read(f, 0, buf, sizeof buf), -1);
  FatListing l;
  FatProblem problem = kFatProblemNone;
  EXPECT_EQ(vol.List("", &l, &problem), 1);  // the root was parsed for the lookup and is kept
  EXPECT_EQ(vol.List("SUB", &l, &problem), 0);
  EXPECT_EQ(problem, kFatReadFailed);
  source.fail = false;
  // The failure does not stick: the same open file reads again once the source does.
  EXPECT_EQ(vol.Read(f, 0, buf, sizeof buf), 5);

  FailingSource refusing(img.bytes);
  refusing.fail = true;
  // With the very first read refused, opening reports a read failure and not a volume that is no
  // FAT.
  EXPECT_EQ(FatVolume(refusing).status(), kFatOpenReadFailed);
}

TEST(FatVolumeTest, ThreadsReadOneVolumeAtOnce) {
  FatTestImage img(12);
  for (uint32_t n = 2; n < 20; ++n) {
    img.SetFat(n, n + 1 < 20 ? n + 1 : img.End());
    Mark(&img, n);
  }
  // Clusters 2 to 19 hold 18 * 512 = 9216 bytes, each cluster filled with its own number, so bytes
  // mixed up between threads would show.
  img.Entry(img.root(), 0, "BIG     BIN", kFatArchive, 2, 18 * 512);
  MemorySource source(img.bytes);
  FatVolume vol(source);
  FatEntry e;
  ASSERT_EQ(vol.Lookup("BIG.BIN", &e), 1);
  // Sized before the threads start, so that it never moves under them. Each thread writes only its
  // own slot and needs no lock.
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&vol, &e, &seen, t] {
      FatListing l;
      // A thread that meets a failure just returns and leaves its slot empty, which the comparison
      // after the join reports.
      if (!vol.List("", &l) || l.entries.size() != 1) return;
      FatFile f;
      if (!vol.OpenFile(e, &f)) return;
      std::string out(f.size, '\0');
      // Steps of 700 bytes do not line up with the 512-byte clusters, so reads cross from one into
      // the next. There are 14 of them, the last with 9216 - 13 * 700 = 116 bytes.
      for (uint64_t at = 0; at < f.size; at += 700) {
        const size_t n = size_t(std::min<uint64_t>(700, f.size - at));
        if (vol.Read(f, at, &out[size_t(at)], n) != int64_t(n)) return;
      }
      seen[t] = out;
    });
  }
  // The slots may be read only after all threads have ended.
  for (std::thread& t : threads) t.join();
  std::string want;
  for (uint32_t n = 2; n < 20; ++n) want.append(512, char(n));
  for (const std::string& s : seen) EXPECT_EQ(s, want);
}

}  // namespace
