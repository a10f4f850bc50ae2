// A file of an NTFS volume rewritten inside a journaled operation on a disk
// image that mkntfs made: the volume reads the new bytes afterwards, its
// other files are as they were, and a volume that must not be written is
// left byte for byte as it was.
#include "platform/ntfs/ntfs_file_write.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/image/block_window.h"
#include "platform/image/image_host_testing.h"
#include "platform/image/memory_source.h"
#include "platform/ntfs/ntfs_volume.h"
#include "platform/posix/image_file.h"
#include "platform/posix/image_host_file.h"
#include "tests/support/disk_tools.h"
#include "tests/support/ntfs_writer.h"
#include "tests/support/scratch_dir.h"

// libntfs-3g keeps the inodes it could not write back when a write fails
// half way (a few KiB a failed rewrite, freed by nothing): the leak check
// of the sanitizer build is for this program's own code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libntfs-3g.so\n"; }

namespace {

const uint64_t kFirst = 2048, kSectors = 8192;

std::string Pattern(unsigned i, size_t size) {
  std::string s(size, '\0');
  for (size_t k = 0; k < size; ++k) s[k] = char((k * 151 + i * 5 + k / 503) & 0xFF);
  return s;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The image as one write operation sees it.
class OperationBytes : public BlockSource {
 public:
  OperationBytes(const JournaledImage& op, uint64_t size) : op_(op), size_(size) {}
  uint64_t Size() const override { return size_; }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override { return op_.Read(offset, buf, n); }

 private:
  const JournaledImage& op_;
  uint64_t size_;
};

// Rewrites path of the image's NTFS partition with bytes in one operation,
// committed when it succeeds.
NtfsWriteResult Replace(const std::string& image, const char* path, const std::string& bytes) {
  ImageWriteCheck check;
  std::unique_ptr<PosixImageHost> host = PosixImageHost::Open(image, &check);
  if (!host) return kNtfsWriteFailed;
  JournaledImage op(*host, host->ImageSize());
  OperationBytes disk(op, host->ImageSize());
  BlockWindow partition(disk, kFirst * 512, kSectors * 512);
  const NtfsWriteResult r = ReplaceNtfsFile(op, partition, kFirst * 512, path, bytes);
  if (r == kNtfsWriteOk && !op.Commit()) return kNtfsWriteFailed;
  return r;
}

// The file at path of the NTFS volume that source holds from its first
// byte: its bytes, or why not.
std::string ReadFileOf(const BlockSource& source, const char* path) {
  NtfsVolume volume(source);
  FatEntry e;
  if (!volume.valid() || !volume.Lookup(path, &e)) return "(not found)";
  std::unique_ptr<ImageVolumeFile> file = volume.OpenFile(e);
  std::string out(e.size, '\0');
  if (!file || (e.size && file->Read(0, &out[0], out.size()) != int64_t(out.size()))) return "(unreadable)";
  return out;
}

std::string ReadBack(const std::string& image, const char* path) {
  ImageContainer container;
  std::unique_ptr<ImageDisk> disk = OpenImageDisk(image, &container);
  if (!disk) return "(no disk)";
  return ReadFileOf(BlockWindow(*disk, kFirst * 512, kSectors * 512), path);
}

class NtfsFileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.Native("disk.img");
    ASSERT_TRUE(MakePartitionedDisk(image_, (kFirst + kSectors + 2048) * 512,
                                    "label: dos\nstart=2048, size=8192, type=7\n") &&
                FormatNtfs(image_, kFirst, kSectors));
    NtfsWriter w(image_, kFirst, kSectors);
    ASSERT_TRUE(w.ok() && w.Write("DOS/HELLO.COM", Pattern(1, 5000)) &&
                w.Write("Other File.exe", Pattern(2, 70000)) && w.Write("TINY.COM", "\xc3") && w.Close());
  }
  ScratchDir dir_;
  std::string image_;
};

TEST_F(NtfsFileWriteTest, TheFileTakesItsNewBytesOfAnySize) {
  struct Case {
    const char* path;
    std::string bytes;
  };
  for (const Case& c : {Case{"\\DOS\\HELLO.COM", Pattern(3, 5000)},    // same size
                        Case{"\\dos\\hello.com", Pattern(4, 300000)},  // grows past its clusters
                        Case{"\\DOS\\HELLO.COM", Pattern(5, 700)},     // shrinks into its record
                        Case{"\\TINY.COM", Pattern(6, 20000)},         // resident data made non-resident
                        Case{"\\TINY.COM", ""}}) {
    ASSERT_EQ(Replace(image_, c.path, c.bytes), kNtfsWriteOk) << c.path << " " << c.bytes.size();
    EXPECT_TRUE(ReadBack(image_, c.path) == c.bytes) << c.path << " " << c.bytes.size();
    EXPECT_TRUE(ReadBack(image_, "\\Other File.exe") == Pattern(2, 70000));
  }
}

TEST_F(NtfsFileWriteTest, RefusalsLeaveTheImageAsItWas) {
  {
    NtfsWriter w(image_, kFirst, kSectors);
    ASSERT_TRUE(w.ok() && w.Write("hiberfil.sys", "HIBR" + std::string(4096, '\0')) && w.Close());
  }
  const std::string before = FileBytes(image_);
  EXPECT_EQ(Replace(image_, "\\DOS\\HELLO.COM", "MZ"), kNtfsWriteHibernated);
  EXPECT_TRUE(FileBytes(image_) == before);
  {
    NtfsWriter w(image_, kFirst, kSectors);
    ASSERT_TRUE(w.ok() && w.Remove("hiberfil.sys") && w.Close());
  }
  const std::string awake = FileBytes(image_);
  struct Case {
    const char* path;
    size_t size;
    NtfsWriteResult result;
  };
  for (const Case& c : {Case{"\\NOWHERE.COM", 10, kNtfsWriteNotFound}, Case{"\\DOS", 10, kNtfsWriteNotFound},
                        Case{"\\DOS\\HELLO.COM", 8u << 20, kNtfsWriteNoSpace}}) {
    EXPECT_EQ(Replace(image_, c.path, std::string(c.size, 'x')), c.result) << c.path;
    EXPECT_TRUE(FileBytes(image_) == awake) << c.path;
  }
  EXPECT_TRUE(ReadBack(image_, "\\DOS\\HELLO.COM") == Pattern(1, 5000));
}

}  // namespace

namespace {

// The volume of bytes (a partition from its first byte) read back.
std::string ReadVolumeFile(const std::string& bytes, const char* path) {
  return ReadFileOf(MemorySource(bytes), path);
}

// One rewrite of HELLO.COM on the volume that host holds, through the
// journal; 1 when committed.
int RewriteThrough(MemoryImageHost& host, const std::string& bytes) {
  JournaledImage op(host, host.ImageSize());
  OperationBytes volume(op, host.ImageSize());
  return ReplaceNtfsFile(op, volume, 0, "\\DOS\\HELLO.COM", bytes) == kNtfsWriteOk && op.Commit();
}

}  // namespace

// Every byte the library writes goes through the image's journal: a write
// stopped at any host call, then a crash that keeps or loses what was not
// made durable, leaves the volume as it was or as it is after the rewrite.
TEST_F(NtfsFileWriteTest, ARewriteStoppedAnywhereLeavesTheVolumeAsBeforeOrAsAfter) {
  std::string original(kSectors * 512, '\0');
  {
    ImageContainer container;
    std::unique_ptr<ImageDisk> disk = OpenImageDisk(image_, &container);
    ASSERT_TRUE(disk && disk->ReadAt(kFirst * 512, &original[0], original.size()));
  }
  const std::string before = Pattern(1, 5000), after = Pattern(9, 12000);
  MemoryImageHost whole(original);
  ASSERT_EQ(RewriteThrough(whole, after), 1);
  ASSERT_TRUE(ReadVolumeFile(whole.image(), "\\DOS\\HELLO.COM") == after);
  const int calls = whole.calls();
  ASSERT_GT(calls, 8);
  for (int stop : {0, 1, 2, calls / 5, calls / 3, calls / 2, 2 * calls / 3, calls - 2, calls - 1}) {
    MemoryImageHost host(original);
    host.FailAfter(stop);
    EXPECT_EQ(RewriteThrough(host, after), 0) << stop;
    for (MemoryImageHost::Kept kept : {MemoryImageHost::kKeepAll, MemoryImageHost::kLoseUnsynced,
                                       MemoryImageHost::kKeepImageLoseJournal}) {
      MemoryImageHost crashed = host.AfterCrash(kept);
      size_t undone = 0;
      ASSERT_TRUE(ImageRecoveryUsable(RecoverImage(crashed, &undone))) << stop << " " << kept;
      const std::string now = ReadVolumeFile(crashed.image(), "\\DOS\\HELLO.COM");
      if (crashed.image() != original) {
        EXPECT_TRUE(now == after) << stop << " " << kept << ": neither before nor after";
      }
      EXPECT_TRUE(ReadVolumeFile(crashed.image(), "\\Other File.exe") == Pattern(2, 70000))
          << stop << " " << kept;
      EXPECT_TRUE(now == before || now == after) << stop << " " << kept;
    }
  }
}
