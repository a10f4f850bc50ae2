// Files rewritten in place on volumes made by mkfs.fat and filled by
// mtools: mtools reads back the new bytes, fsck.fat finds nothing wrong.
// The tools are Linux programs: under Windows these tests are skipped.
#include "platform/image/fat_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/image/image_host_testing.h"
#include "platform/image/memory_source.h"
#include "tests/support/scratch_dir.h"

#ifndef _WIN32
#include "tests/support/disk_tools.h"
#endif

namespace {

#ifndef _WIN32

std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 31 + i / 97);
  return s;
}

// A volume of the given FAT type whose free space is in pieces: files
// A.COM, B.EXE (between the two a hole where GAP.TMP was), an empty E.TXT
// and SUB\C.DAT.
class FatWriterTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const int bits = GetParam();
    const char* size = bits == 12 ? "1440" : bits == 16 ? "16384" : "34000";
    const std::string image = dir_.Native("vol.img");
    dir_.Write("A.COM", Pattern(3000, 'a'));
    dir_.Write("GAP.TMP", Pattern(5000, 'g'));
    dir_.Write("B.EXE", Pattern(9000, 'b'));
    dir_.Write("E.TXT", "");
    dir_.Write("C.DAT", Pattern(700, 'c'));
    const std::string i = " -i " + ShellQuote(image) + " ";
    ASSERT_TRUE(RunTool("mkfs.fat -C -F " + std::to_string(bits) + " -s 1 -f 2 " + ShellQuote(image) + " " +
                        size + " >/dev/null && cd " + ShellQuote(dir_.path()) + " && mcopy" + i +
                        "A.COM GAP.TMP B.EXE E.TXT :: && mmd" + i + "::SUB && mcopy" + i +
                        "C.DAT ::SUB && mdel" + i + "::GAP.TMP"));
    bytes_ = dir_.Read("vol.img");
  }
  // Rewrites the file at path (in dir) on the volume; the image keeps the
  // result when the operation committed.
  FatWriteResult Replace(const std::string& dir, const std::string& path, const std::string& bytes) {
    MemorySource source(bytes_);
    FatVolume volume(source);
    FatEntry parent, file;
    if (!volume.Lookup(dir.c_str(), &parent) || !volume.Lookup(path.c_str(), &file)) return kFatWriteNotFound;
    MemoryImageHost host(bytes_);
    JournaledImage op(host, bytes_.size());
    const FatWriteResult r = ReplaceFatFile(op, 0, volume, parent, file, bytes, kDate, kTime);
    if (r == kFatWriteOk && op.Commit()) bytes_ = host.image();
    dir_.Write("vol.img", bytes_);
    return r;
  }
  std::string Mtype(const std::string& name) {
    unlink(dir_.Native("out").c_str());
    EXPECT_TRUE(RunTool("mcopy -n -i " + ShellQuote(dir_.Native("vol.img")) + " ::" + name + " " +
                        ShellQuote(dir_.Native("out"))));
    return dir_.Read("out");
  }
  bool Clean() { return RunTool("fsck.fat -n " + ShellQuote(dir_.Native("vol.img")) + " >/dev/null"); }

  static constexpr uint16_t kDate = (46 << 9) | (12 << 5) | 31;  // 2026-12-31
  static constexpr uint16_t kTime = (23 << 11) | (59 << 5) | 29;
  ScratchDir dir_;
  std::string bytes_;
};

TEST_P(FatWriterTest, FilesTakeTheirNewBytesAndTheVolumeStaysSound) {
  struct Case {
    const char* dir;
    const char* path;
    size_t size;
    char seed;
  };
  const Case cases[] = {
      {"", "A.COM", 700, 'x'},               // shortened: clusters freed in both FATs
      {"", "A.COM", 30000, 'y'},             // lengthened through the hole and past B.EXE
      {"", "B.EXE", 9000, 'z'},              // the same length
      {"", "B.EXE", 0, 'z'},                 // emptied: no cluster left
      {"", "E.TXT", 5000, 'e'},              // an empty file gets its first clusters
      {"\\SUB", "\\SUB\\C.DAT", 1500, 'd'},  // in a subdirectory
  };
  for (const Case& c : cases) {
    const std::string want = Pattern(c.size, c.seed);
    ASSERT_EQ(Replace(c.dir, c.path, want), kFatWriteOk) << c.path << " " << c.size;
    std::string name = c.path;
    for (char& ch : name)
      if (ch == '\\') ch = '/';
    EXPECT_TRUE(Mtype(name) == want) << c.path << " " << c.size;
    EXPECT_TRUE(Clean()) << c.path << " " << c.size;
  }
  // The entry's stamp and size, as the reader sees them.
  MemorySource source(bytes_);
  FatVolume volume(source);
  FatEntry e;
  ASSERT_TRUE(volume.Lookup("E.TXT", &e));
  EXPECT_EQ(e.size, 5000u);
  EXPECT_EQ(e.date, uint16_t(kDate));
  EXPECT_EQ(e.time, uint16_t(kTime));
  EXPECT_TRUE(e.attributes & kFatArchive);
  EXPECT_TRUE(Mtype("A.COM") == Pattern(30000, 'y'));  // the later writes left it alone
}

TEST_P(FatWriterTest, ARefusedWriteChangesNothing) {
  const std::string before = bytes_;
  size_t room = 0;
  {
    MemorySource source(bytes_);
    FatVolume volume(source);
    FatEntry a;
    ASSERT_TRUE(volume.Lookup("A.COM", &a));
    // The free clusters and A.COM's own, and one byte more.
    const size_t cluster = volume.cluster_size();
    room = (volume.free_clusters() + (a.size + cluster - 1) / cluster) * cluster;
  }
  EXPECT_EQ(Replace("", "A.COM", Pattern(room + 1, 'n')), kFatWriteNoSpace);
  EXPECT_TRUE(bytes_ == before);
  if (GetParam() == 12) {  // small enough to fill in memory
    ASSERT_EQ(Replace("", "A.COM", Pattern(room, 'n')), kFatWriteOk)
        << "the volume filled to its last cluster";
    EXPECT_TRUE(Mtype("A.COM") == Pattern(room, 'n'));
    EXPECT_TRUE(Clean());
  }
  if (GetParam() == 32) {
    // Mirroring off with the second FAT active: not the FAT the reader reads.
    std::string saved = bytes_;
    bytes_[40] = char(0x81);
    const std::string second_active = bytes_;
    EXPECT_EQ(Replace("", "A.COM", "x"), kFatWriteDamaged);
    EXPECT_TRUE(bytes_ == second_active);
    bytes_ = saved;
  }
  // The boot sector's dirty bit, as a system that has the volume open sets it.
  const size_t dirty_at = GetParam() == 32 ? 0x41 : 0x25;
  bytes_[dirty_at] = char(bytes_[dirty_at] | 1);
  const std::string dirty = bytes_;
  EXPECT_EQ(Replace("", "A.COM", "x"), kFatWriteDirty);
  EXPECT_TRUE(bytes_ == dirty);
}

INSTANTIATE_TEST_SUITE_P(Types, FatWriterTest, ::testing::Values(12, 16, 32));

#endif

}  // namespace
