// File repair on a disk image drive: the same programs, changed the same
// ways, repaired in place inside FAT volumes made by mkfs.fat and filled by
// mcopy. Each repaired program must equal the one the same repair makes on
// the tree copied out of the image, byte for byte, and fsck.fat must find
// nothing wrong with the volume afterwards. POSIX only (the tools and the
// image drives are).
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/image_host_file.h"
#include "platform/posix/image_staging.h"
#include "repair/file_repair_testing.h"
#include "tests/support/disk_tools.h"
#include "tests/support/test_programs.h"

namespace {

struct ImageCase {
  const char* what;
  const char* name;
  std::string program;
  std::string infected;
};

const std::string kCom = MakeComProgram(3000, 0x200, 31);
const std::string kExe = MakeExeProgram(2, 0, 0x40, 5000, 32);
const std::string kExe32 = MakeExeProgram(32, 1, 8, 3000, 33);

// One change for each strategy of the repair database.
const std::vector<ImageCase>& Cases() {
  static const std::vector<ImageCase> cases = {
      {"appended block (COM)", "PROG.COM", kCom, InfectAppend(kCom, false, 2500, 41)},
      {"appended block (EXE)", "PROG.EXE", kExe, InfectAppend(kExe, true, 800, 42)},
      {"block in front", "PROG.COM", kCom, InfectPrepend(kCom, 4000, 43)},
      {"first part moved to the end", "PROG.EXE", kExe, InfectTopsy(kExe, 600, 44)},
      {"code behind the EXE header", "PROG.EXE", kExe32, InfectInsert(kExe32, 512, 1800, 45)},
  };
  return cases;
}

class FileRepairImageTest : public FileRepairScene, public ::testing::WithParamInterface<int> {
 protected:
  // The parameter is the FAT type of a volume filling the image, or its
  // negative for the volume in the first partition of an MBR disk.
  void SetUp() override {
    FileRepairScene::SetUp();
    image_ = dir.Native("disk.img");
    const int bits = GetParam() < 0 ? -GetParam() : GetParam();
    const char* sectors = bits == 12 ? "2880" : bits == 16 ? "32768" : "68000";
    if (GetParam() < 0) {
      ASSERT_TRUE(MakePartitionedDisk(image_, 40ull << 20, "label: dos\nstart=2048, size=32768, type=6\n"));
      ASSERT_TRUE(FormatFat(image_, bits, kFirst, 32768, "-s 1"));
      mtools_ = MtoolsImage(image_, kFirst);
    } else {
      ASSERT_TRUE(RunTool("mkfs.fat -C -F " + std::to_string(bits) + " -s 1 " + ShellQuote(image_) + " " +
                          std::to_string(std::stoi(sectors) / 2) + " >/dev/null"));
      mtools_ = "-i " + ShellQuote(image_);
    }
    // Something before the program, so that its clusters are not the first.
    dir.Write("first.txt", FillerBytes(1500, 9));
    ASSERT_TRUE(McopyIn("first.txt", "FIRST.TXT"));
    SetDisks("0x80=" + image_);
    SetDrives("C=" + dir.Native("c") + (GetParam() < 0 ? ";D=0x80#1" : ";D=0x80#0"));
  }
  // The volume's first byte in the image.
  uint64_t VolumeStart() const { return GetParam() < 0 ? kFirst * 512 : 0; }
  bool McopyIn(const std::string& host_rel, const std::string& name) {
    return RunTool("mcopy -o " + mtools_ + " " + ShellQuote(dir.Native(host_rel)) + " ::" + name);
  }
  std::string McopyOut(const std::string& name) {
    unlink(dir.Native("out.bin").c_str());
    EXPECT_TRUE(RunTool("mcopy -n " + mtools_ + " ::" + name + " " + ShellQuote(dir.Native("out.bin"))));
    return dir.Read("out.bin");
  }
  // fsck.fat on the volume, copied out of the image when it is a partition.
  bool Clean() {
    if (GetParam() > 0) return RunTool("fsck.fat -n " + ShellQuote(image_) + " >/dev/null");
    const std::string volume = dir.Native("volume.img");
    return RunTool("dd if=" + ShellQuote(image_) + " of=" + ShellQuote(volume) +
                   " bs=512 skip=" + std::to_string(kFirst) + " count=32768 status=none && fsck.fat -n " +
                   ShellQuote(volume) + " >/dev/null");
  }
  // A repair database at db holding the file at path.
  void RecordAt(const std::string& db, const std::string& path) {
    uint32_t sum = 0;
    {
      W32FileReadOnly file(path.c_str(), -1);
      ASSERT_EQ(RepairChecksum(file, &sum), 1) << path;
    }
    RepairCreate writer(db.c_str());
    ASSERT_EQ(writer.valid, 1);
    writer.start_size = 16;
    W32FileReadOnly file(path.c_str(), -1);
    ASSERT_EQ(writer.AddFile(file, sum), 1) << path;
    ASSERT_EQ(writer.Finish(), 1);
  }
  int RepairWith(const std::string& db, const std::string& path) {
    RepairRead r(db.c_str());
    if (!r.valid) return -1;
    W32File file(path.c_str(), -1);
    char side[260] = "";
    return r.RepairFile(file, side, 0);
  }
  // The image holds the changed program, recorded as it was, and the host
  // tree (C:) the same, as copied out of the image.
  void Prepare(const ImageCase& c) {
    std::filesystem::remove(dir.Native("c/IMAGE.DAT"));
    std::filesystem::remove(dir.Native("c/HOST.DAT"));
    dir.Write("prog.bin", c.program);
    ASSERT_TRUE(McopyIn("prog.bin", c.name));
    RecordAt(Dos("IMAGE.DAT"), std::string("D:\\") + c.name);
    Put(c.name, c.program);
    RecordAt(Dos("HOST.DAT"), Dos(c.name));
    dir.Write("prog.bin", c.infected);
    ASSERT_TRUE(McopyIn("prog.bin", c.name));
    Put(c.name, c.infected);
  }

  static const uint64_t kFirst = 2048;
  std::string image_;
  std::string mtools_;  // the image argument of mtools
};

TEST_P(FileRepairImageTest, EachStrategyRepairsInPlaceAsOnTheCopiedOutTree) {
  for (const ImageCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    Prepare(c);
    ASSERT_EQ(RepairWith(Dos("HOST.DAT"), Dos(c.name)), 1);
    ASSERT_EQ(RepairWith(Dos("IMAGE.DAT"), std::string("D:\\") + c.name), 1) << int(LastImageRepairProblem());
    EXPECT_EQ(LastImageRepairProblem(), IMAGE_REPAIR_OK);
    EXPECT_TRUE(McopyOut(c.name) == Get(c.name)) << "not what the repair on the host tree made";
    EXPECT_TRUE(Get(c.name) == c.program);
    EXPECT_TRUE(Clean());
    EXPECT_TRUE(McopyOut("FIRST.TXT") == FillerBytes(1500, 9));
    // No candidate, side file or journal is left, on the image or the host.
    ASSERT_TRUE(RunTool("mdir -b " + mtools_ + " :: >" + ShellQuote(dir.Native("list.txt"))));
    const std::string listed = dir.Read("list.txt");
    EXPECT_TRUE(listed == "::/FIRST.TXT\n::/PROG.COM\n" || listed == "::/FIRST.TXT\n::/PROG.EXE\n" ||
                listed == "::/FIRST.TXT\n::/PROG.COM\n::/PROG.EXE\n")
        << listed;
    EXPECT_TRUE(TempListing().empty());
    struct stat st;
    EXPECT_NE(stat(ImageJournalPath(image_).c_str(), &st), 0);
  }
}

TEST_P(FileRepairImageTest, ARepairOnAnImageInUseOrDirtyWritesNothing) {
  const ImageCase& c = Cases()[0];
  Prepare(c);
  const std::string before = dir.Read("disk.img");
  {
    // A virtual machine's lock on the image.
    const int fd = open(image_.c_str(), O_RDONLY);
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    EXPECT_EQ(RepairWith(Dos("IMAGE.DAT"), std::string("D:\\") + c.name), 0);
    EXPECT_EQ(LastImageRepairProblem(), IMAGE_REPAIR_IN_USE);
    close(fd);
  }
  EXPECT_TRUE(dir.Read("disk.img") == before);
  EXPECT_TRUE(McopyOut(c.name) == c.infected) << "the changed program is back under its own name";
  EXPECT_TRUE(TempListing().empty());

  // The boot sector's dirty bit.
  const int at = GetParam() == 32 ? 0x41 : 0x25;  // FAT12 and FAT16 alike
  ASSERT_TRUE(RunTool("printf '\\001' | dd of=" + ShellQuote(image_) +
                      " bs=1 seek=" + std::to_string(VolumeStart() + at) + " conv=notrunc status=none"));
  const std::string dirty = dir.Read("disk.img");
  EXPECT_EQ(RepairWith(Dos("IMAGE.DAT"), std::string("D:\\") + c.name), 0);
  EXPECT_EQ(LastImageRepairProblem(), IMAGE_REPAIR_DIRTY);
  EXPECT_TRUE(dir.Read("disk.img") == dirty);
}

// A repair in a child process ended at each of its writes and syncs in
// turn: after the next open the image is as before (byte for byte) or holds
// the repaired program, and fsck.fat finds nothing either way.
TEST_P(FileRepairImageTest, ARepairEndedAtAnyWriteLeavesTheImageAsBeforeOrAsAfter) {
  const ImageCase& c = Cases()[2];
  Prepare(c);
  const std::string before = dir.Read("disk.img");
  for (FaultOp op : {FAULT_WRITE, FAULT_FLUSH}) {
    int nth = 1, undone_somewhere = 0;
    for (;; ++nth) {
      dir.Write("disk.img", before);
      const pid_t pid = fork();
      if (pid == 0) {
        FaultEndProcessAtNth(op, nth);
        _exit(RepairWith(Dos("IMAGE.DAT"), std::string("D:\\") + c.name) == 1 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      size_t undone = 0;
      ImageWriteCheck check;
      ASSERT_NE(RecoverImageFile(image_, &undone, &check), kRecoveryFailed) << nth;
      undone_somewhere += undone > 0;
      const std::string now = dir.Read("disk.img");
      if (now != before) {
        EXPECT_TRUE(McopyOut(c.name) == c.program) << op << " " << nth;
      }
      EXPECT_TRUE(Clean()) << op << " " << nth;
      if (WEXITSTATUS(status) != 86) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << op << " " << nth;
        EXPECT_TRUE(now != before) << "the whole repair wrote nothing";
        break;
      }
    }
    EXPECT_GT(nth, 3) << op;  // the candidate's, the journal's and the image's writes were each cut
    EXPECT_GT(undone_somewhere, 0) << op << ": no end left a journal to undo";
  }
}

INSTANTIATE_TEST_SUITE_P(Types, FileRepairImageTest, ::testing::Values(12, 16, 32, -16));

}  // namespace
#endif
