// Repair from the result list of a verify run on a disk image, through a
// pseudo-terminal: the changed programs are rebuilt inside the image, the
// volume stays sound, and a repair while another program holds the image
// says why it wrote nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "examples/sample/sample_tree.h"
#include "tests/support/disk_tools.h"
#ifdef SENTRINE_NTFS
#include "tests/support/ntfs_writer.h"
#endif
#include "tests/support/scratch_dir.h"
#include "tests/term/program_run.h"

namespace {

// The disk inside a container, as qemu-img converts it out.
std::string DiskOf(const ScratchDir& dir, const std::string& image) {
  EXPECT_TRUE(RunTool("qemu-img convert -O raw " + ShellQuote(dir.Native(image)) + " " +
                      ShellQuote(dir.Native("converted.img"))));
  return dir.Read("converted.img");
}

// The offsets where two disks differ.
std::vector<size_t> Differences(const std::string& a, const std::string& b) {
  std::vector<size_t> at;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) at.push_back(i);
  return at;
}

std::string Selected(const std::string& line) { return "> \x1b[7m" + line + "\x1b[0m"; }

class ImageRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteSample(dir_.path()), 1);
    image_ = dir_.Native("floppy.img");  // disk.img is the sample's own
    mkdir(dir_.Native("db").c_str(), 0700);
    ASSERT_TRUE(RunTool("mkfs.fat -C -F 12 " + ShellQuote(image_) + " 2880 >/dev/null && cd " +
                        ShellQuote(dir_.Native("c")) + " && mcopy -s -m -i " + ShellQuote(image_) +
                        " * ::/"));
  }
  std::vector<std::string> Args(const std::vector<std::string>& more, const std::string& image = "") const {
    std::vector<std::string> all = {"--image=" + (image.empty() ? image_ : image), "/X=password1",
                                    "/SIGN=" + dir_.Native("db/FINGERP.SNF"),
                                    "/RD=" + dir_.Native("db/GENREP.SNR")};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  // The programs changed on the host copy, then copied into the image.
  void InfectImage() {
    ASSERT_EQ(AppendCode(dir_.Native("c/DOS/HELLO.COM")), 1);
    ASSERT_EQ(PrependCode(dir_.Native("c/DOS/COUNT.COM")), 1);
    ASSERT_TRUE(RunTool("cd " + ShellQuote(dir_.Native("c/DOS")) + " && mcopy -o -m -i " +
                        ShellQuote(image_) + " HELLO.COM COUNT.COM ::/DOS/"));
  }
  std::string FromImage(const std::string& name) {
    unlink(dir_.Native("out.bin").c_str());
    EXPECT_TRUE(RunTool("mcopy -n -i " + ShellQuote(image_) + " ::" + name + " " +
                        ShellQuote(dir_.Native("out.bin"))));
    return dir_.Read("out.bin");
  }
  // Takes a hold on the image as another program would; answers what ends it.
  using Hold = std::function<std::function<void()>()>;

  // Repairs HELLO.COM and COUNT.COM from the result list of a verify run
  // on image. With a hold, the first try is made while it is held and must
  // be refused, writing nothing.
  void RepairBoth(const std::string& image, const Hold& hold = nullptr) {
    PtyRun run(Args({}, image), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path(), 100, 30);
    ASSERT_TRUE(run.WaitFor("Changed files that can be repaired:")) << run.screen();
    ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\HELLO.COM"))) << run.screen();
    ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
    if (hold) {
      const std::string name = image.substr(image.rfind('/') + 1), before = dir_.Read(name);
      const std::function<void()> release = hold();
      run.Type("r");
      const bool refused =
          run.WaitFor("The file was not repaired: its disk image is attached to a loop device,");
      release();
      ASSERT_TRUE(refused) << run.screen();
      EXPECT_TRUE(dir_.Read(name) == before) << "nothing was written";
      run.Type("\r");
      // The line stays; chosen again, it repairs now.
      run.Type("j");
      ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\COUNT.COM"))) << run.screen();
      run.Type("k");
      ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\HELLO.COM"))) << run.screen();
      ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
    }
    RepairSelected(run);
    RepairSelected(run, "C:\\DOS\\COUNT.COM");
    run.Type("x");
    EXPECT_EQ(run.Wait(), 0);  // every finding repaired
  }
  // Repairs the result list's line once it is selected (line given) or
  // the line selected now (the list's keys already shown).
  static void RepairSelected(PtyRun& run, const std::string& line = "") {
    if (!line.empty()) {
      ASSERT_TRUE(run.WaitFor(Selected(line))) << run.screen();
      ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
    }
    run.Type("r");
    ASSERT_TRUE(run.WaitFor("The file has been repaired.")) << run.screen();
    run.Type("\r");
  }

  ScratchDir dir_;
  std::string image_;
};

TEST_F(ImageRepairTest, TheResultListRepairsProgramsInsideTheImage) {
  const std::string hello = dir_.Read("c/DOS/HELLO.COM"), count = dir_.Read("c/DOS/COUNT.COM");
  ASSERT_EQ(RunWithoutTerminal(Args({"/CREATE"}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path()).code, 0);
  InfectImage();
  // A virtual machine runs from the image meanwhile: nothing is written.
  RepairBoth(image_, [this] {
    const int fd = open(image_.c_str(), O_RDONLY);
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    return std::function<void()>([fd] { close(fd); });
  });

  EXPECT_TRUE(FromImage("DOS/HELLO.COM") == hello);
  EXPECT_TRUE(FromImage("DOS/COUNT.COM") == count);
  EXPECT_TRUE(RunTool("fsck.fat -n " + ShellQuote(image_) + " >/dev/null"));
  struct stat st;
  EXPECT_NE(stat((image_ + ".undo").c_str(), &st), 0) << "no journal is left";

  // A later verify finds them unchanged.
  const Finished again = RunWithoutTerminal(Args({}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path());
  EXPECT_EQ(again.out.find("HELLO.COM"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("COUNT.COM"), std::string::npos) << again.out;
}

// The same repairs inside a qcow2 image made from the changed disk: the
// container stays clean for qemu-img, and its disk is the raw image's after
// the same repairs, but for the repair's own time in the two entries.
TEST_F(ImageRepairTest, ARepairInsideAQcow2ImageWritesWhatItWritesIntoARawOne) {
  const std::string hello = dir_.Read("c/DOS/HELLO.COM");
  ASSERT_EQ(RunWithoutTerminal(Args({"/CREATE"}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path()).code, 0);
  InfectImage();
  const std::string qcow2 = dir_.Native("floppy.qcow2");
  ASSERT_TRUE(RunTool("qemu-img convert -O qcow2 " + ShellQuote(image_) + " " + ShellQuote(qcow2)));
  const std::string infected = DiskOf(dir_, "floppy.qcow2");

  RepairBoth(image_);
  // Another program that only reads the image (it holds qemu's lock).
  RepairBoth(qcow2, [this, &qcow2] {
    const std::string pid_file = dir_.Native("holder.pid");
    EXPECT_TRUE(RunTool("qemu-nbd --fork -r --pid-file=" + ShellQuote(pid_file) + " -k " +
                        ShellQuote(dir_.Native("holder.sock")) + " -f qcow2 " + ShellQuote(qcow2)));
    return std::function<void()>([this, pid_file] {
      RunTool("kill $(cat " + ShellQuote(pid_file) + ")");
      EXPECT_TRUE(QemuNbdServersEnd(dir_.Native("holder.sock")));
    });
  });
  EXPECT_TRUE(RunTool("qemu-img check -q " + ShellQuote(qcow2)));
  struct stat st;
  EXPECT_NE(stat((qcow2 + ".undo").c_str(), &st), 0) << "no journal is left";
  EXPECT_EQ(QemuNbdServersOf(qcow2), 0) << "ended with the run";
  const std::string repaired = DiskOf(dir_, "floppy.qcow2"), raw = dir_.Read("floppy.img");
  ASSERT_EQ(repaired.size(), raw.size());
  EXPECT_NE(repaired, infected);
  // The repaired entries' write time and date (bytes 22 to 25) may differ.
  std::vector<size_t> allowed;
  for (const char* name : {"HELLO   COM", "COUNT   COM"}) {
    const size_t entry = raw.find(name);
    ASSERT_NE(entry, std::string::npos) << name;
    for (size_t i = 22; i < 26; ++i) allowed.push_back(entry + i);
  }
  for (size_t at : Differences(repaired, raw))
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), at), allowed.end()) << "byte " << at << " differs";
  dir_.Write("floppy.img", repaired);
  EXPECT_TRUE(FromImage("DOS/HELLO.COM") == hello);
  EXPECT_TRUE(RunTool("fsck.fat -n " + ShellQuote(image_) + " >/dev/null"));
}

// qemu-nbd gone between the verify and the repair: the repair says what a
// container needs, and writes nothing.
TEST_F(ImageRepairTest, ARepairOfAContainerWithoutQemuNbdSaysWhatItNeeds) {
  ASSERT_EQ(RunWithoutTerminal(Args({"/CREATE"}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path()).code, 0);
  InfectImage();
  const std::string qcow2 = dir_.Native("floppy.qcow2"), bin = dir_.Native("bin");
  ASSERT_TRUE(RunTool("qemu-img convert -O qcow2 " + ShellQuote(image_) + " " + ShellQuote(qcow2) +
                      " && mkdir " + ShellQuote(bin) + " && ln -s \"$(command -v qemu-nbd)\" " +
                      ShellQuote(bin + "/qemu-nbd")));
  const std::string before = dir_.Read("floppy.qcow2");
  PtyRun run(Args({}, qcow2), {"SENTRINE_PATH=", "TZ=UTC", "PATH=" + bin}, dir_.path(), 100, 30);
  ASSERT_TRUE(run.WaitFor("Changed files that can be repaired:")) << run.screen();
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\HELLO.COM"))) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
  ASSERT_EQ(unlink((bin + "/qemu-nbd").c_str()), 0);
  run.Type("r");
  EXPECT_TRUE(run.WaitFor("The file was not repaired: its disk image is a container (qcow2, VMDK,"))
      << run.screen();
  run.Type("\r");
  run.Signal(SIGTERM);
  run.Wait();
  EXPECT_TRUE(dir_.Read("floppy.qcow2") == before);
  EXPECT_TRUE(QemuNbdServersEnd(qcow2));
}

// A run killed with the result list open, and one ended by SIGTERM (what a
// service manager sends), leave no qemu-nbd server behind.
TEST_F(ImageRepairTest, NoServerOutlivesARunThatIsKilledOrTerminated) {
  ASSERT_EQ(RunWithoutTerminal(Args({"/CREATE"}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path()).code, 0);
  InfectImage();
  const std::string qcow2 = dir_.Native("floppy.qcow2");
  ASSERT_TRUE(RunTool("qemu-img convert -O qcow2 " + ShellQuote(image_) + " " + ShellQuote(qcow2)));
  for (int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(sig);
    PtyRun run(Args({}, qcow2), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path(), 100, 30);
    ASSERT_TRUE(run.WaitFor("Changed files that can be repaired:")) << run.screen();
    EXPECT_GE(QemuNbdServersOf(qcow2), 1);
    run.Signal(sig);
    run.Wait();
    EXPECT_TRUE(QemuNbdServersEnd(qcow2));
  }
}

}  // namespace

#ifdef SENTRINE_NTFS
namespace {

const uint64_t kNtfsFirst = 2048, kNtfsSectors = 16384;

// The sample's tree on the NTFS partition of a disk image, changed the same
// way; repairs write through libntfs-3g under the image's journal.
class NtfsImageRepairTest : public ImageRepairTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteSample(dir_.path()), 1);
    image_ = dir_.Native("ntfs.img");
    mkdir(dir_.Native("db").c_str(), 0700);
    ASSERT_TRUE(MakePartitionedDisk(image_, (kNtfsFirst + kNtfsSectors + 2048) * 512,
                                    "label: dos\nstart=2048, size=16384, type=7, bootable\n") &&
                FormatNtfs(image_, kNtfsFirst, kNtfsSectors));
    NtfsWriter w(image_, kNtfsFirst, kNtfsSectors);
    ASSERT_TRUE(w.ok() && w.CopyTreeIn(dir_.Native("c")) && w.Close());
  }
  void InfectVolume() {
    ASSERT_EQ(AppendCode(dir_.Native("c/DOS/HELLO.COM")), 1);
    ASSERT_EQ(PrependCode(dir_.Native("c/DOS/COUNT.COM")), 1);
    NtfsWriter w(image_, kNtfsFirst, kNtfsSectors);
    ASSERT_TRUE(w.ok() && w.Write("DOS/HELLO.COM", dir_.Read("c/DOS/HELLO.COM")) &&
                w.Write("DOS/COUNT.COM", dir_.Read("c/DOS/COUNT.COM")) && w.Close());
  }
  // A file of the volume, read by ntfscat from the partition copied out.
  std::string FromVolume(const std::string& name) {
    const std::string part = dir_.Native("part.ntfs");
    EXPECT_TRUE(RunTool("dd if=" + ShellQuote(image_) + " of=" + ShellQuote(part) +
                        " bs=512 skip=" + std::to_string(kNtfsFirst) +
                        " count=" + std::to_string(kNtfsSectors) + " status=none && ntfscat " +
                        ShellQuote(part) + " " + name + " > " + ShellQuote(dir_.Native("out.bin"))));
    return dir_.Read("out.bin");
  }
  // The result list's first line repaired (or refused with refusal).
  void RepairFirst(PtyRun& run, const char* outcome) {
    ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
    run.Type("r");
    ASSERT_TRUE(run.WaitFor(outcome)) << run.screen();
    run.Type("\r");
  }
};

}  // namespace

TEST_F(NtfsImageRepairTest, TheResultListRepairsProgramsInsideTheVolume) {
  const std::string hello = dir_.Read("c/DOS/HELLO.COM"), count = dir_.Read("c/DOS/COUNT.COM");
  ASSERT_EQ(RunWithoutTerminal(Args({"/CREATE"}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path()).code, 0);
  InfectVolume();
  {
    // Windows left hibernated on the volume: it is only read.
    NtfsWriter w(image_, kNtfsFirst, kNtfsSectors);
    ASSERT_TRUE(w.ok() && w.Write("hiberfil.sys", "hibr" + std::string(4096, '\0')) && w.Close());
  }
  const std::string hibernated = dir_.Read("ntfs.img");
  {
    PtyRun run(Args({}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path(), 100, 30);
    // The volume's own name order: COUNT.COM first.
    ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\COUNT.COM"))) << run.screen();
    RepairFirst(run, "The file was not repaired: Windows was hibernated");
    run.Type("x");
    run.Wait();
  }
  EXPECT_TRUE(dir_.Read("ntfs.img") == hibernated);
  {
    NtfsWriter w(image_, kNtfsFirst, kNtfsSectors);
    ASSERT_TRUE(w.ok() && w.Remove("hiberfil.sys") && w.Close());
  }

  PtyRun run(Args({}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path(), 100, 30);
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\COUNT.COM"))) << run.screen();
  RepairFirst(run, "The file has been repaired.");
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\HELLO.COM"))) << run.screen();
  RepairFirst(run, "The file has been repaired.");
  run.Type("x");
  EXPECT_EQ(run.Wait(), 0);  // every finding repaired

  EXPECT_TRUE(FromVolume("/DOS/HELLO.COM") == hello);
  EXPECT_TRUE(FromVolume("/DOS/COUNT.COM") == count);
  struct stat st;
  EXPECT_NE(stat((image_ + ".undo").c_str(), &st), 0) << "no journal is left";
  const Finished again = RunWithoutTerminal(Args({}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path());
  EXPECT_EQ(again.code, 0) << again.out << again.err;
}
// A Windows NT disk with a DOS partition beside it, as a virtual machine
// keeps it: NTFS C: and FAT16 D: in one qcow2 image. A create run, a
// verify that finds the program changed on both drives, and repairs from
// the result list inside the container, which qemu-img finds clean after.
class NtfsAndFatInQcow2Test : public ImageRepairTest {
 protected:
  static const uint64_t kFatFirst = 18432, kFatSectors = 16384;
  void SetUp() override {
    ASSERT_EQ(WriteSample(dir_.path()), 1);
    raw_ = dir_.Native("vm.img");
    image_ = dir_.Native("vm.qcow2");
    mkdir(dir_.Native("db").c_str(), 0700);
    ASSERT_TRUE(MakePartitionedDisk(raw_, (kFatFirst + kFatSectors + 2048) * 512,
                                    "label: dos\n"
                                    "start=2048, size=16384, type=7, bootable\n"
                                    "start=18432, size=16384, type=6\n") &&
                FormatNtfs(raw_, kNtfsFirst, kNtfsSectors) &&
                FormatFat(raw_, 16, kFatFirst, kFatSectors, "-s 1"));
    {
      NtfsWriter w(raw_, kNtfsFirst, kNtfsSectors);
      ASSERT_TRUE(w.ok() && w.CopyTreeIn(dir_.Native("c")) && w.Close());
    }
    ASSERT_TRUE(RunTool("cd " + ShellQuote(dir_.Native("c")) + " && mcopy -s -m " +
                        MtoolsImage(raw_, kFatFirst) + " * ::/"));
    ToQcow2();
  }
  void ToQcow2() {
    ASSERT_TRUE(RunTool("rm -f " + ShellQuote(image_) + " && qemu-img convert -f raw -O qcow2 " +
                        ShellQuote(raw_) + " " + ShellQuote(image_)));
  }
  std::string raw_;
};

TEST_F(NtfsAndFatInQcow2Test, CreateVerifyAndRepairOnBothDrivesOfTheContainer) {
  const std::string hello = dir_.Read("c/DOS/HELLO.COM");
  const Finished created = RunWithoutTerminal(Args({"/CREATE"}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path());
  ASSERT_EQ(created.code, 0) << created.out << created.err;
  EXPECT_NE(created.out.find("  C: partition 1, NTFS\n  D: partition 2, FAT16\n"), std::string::npos)
      << created.out;

  // The same program changed on both drives, then the disk put into its
  // container again.
  ASSERT_EQ(AppendCode(dir_.Native("c/DOS/HELLO.COM")), 1);
  {
    NtfsWriter w(raw_, kNtfsFirst, kNtfsSectors);
    ASSERT_TRUE(w.ok() && w.Write("DOS/HELLO.COM", dir_.Read("c/DOS/HELLO.COM")) && w.Close());
  }
  ASSERT_TRUE(RunTool("cd " + ShellQuote(dir_.Native("c/DOS")) + " && mcopy -o -m " +
                      MtoolsImage(raw_, kFatFirst) + " HELLO.COM ::/DOS/"));
  ToQcow2();

  PtyRun run(Args({}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path(), 100, 30);
  ASSERT_TRUE(run.WaitFor("Changed files that can be repaired:")) << run.screen();
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\HELLO.COM"))) << run.screen();
  ASSERT_TRUE(run.WaitFor("D:\\DOS\\HELLO.COM")) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
  RepairSelected(run);
  RepairSelected(run, "D:\\DOS\\HELLO.COM");
  run.Type("x");
  EXPECT_EQ(run.Wait(), 0);  // every finding repaired

  EXPECT_TRUE(RunTool("qemu-img check -q " + ShellQuote(image_)));
  EXPECT_EQ(QemuNbdServersOf(image_), 0) << "ended with the run";
  struct stat st;
  EXPECT_NE(stat((image_ + ".undo").c_str(), &st), 0) << "no journal is left";
  // Both drives of the disk inside hold the original program again.
  dir_.Write("vm.img", DiskOf(dir_, "vm.qcow2"));
  const std::string part = dir_.Native("part.ntfs");
  ASSERT_TRUE(RunTool(
      "dd if=" + ShellQuote(raw_) + " of=" + ShellQuote(part) + " bs=512 skip=" + std::to_string(kNtfsFirst) +
      " count=" + std::to_string(kNtfsSectors) + " status=none && ntfscat " + ShellQuote(part) +
      " /DOS/HELLO.COM > " + ShellQuote(dir_.Native("ntfs.bin")) + " && mcopy -n " +
      MtoolsImage(raw_, kFatFirst) + " ::DOS/HELLO.COM " + ShellQuote(dir_.Native("fat.bin"))));
  EXPECT_TRUE(dir_.Read("ntfs.bin") == hello);
  EXPECT_TRUE(dir_.Read("fat.bin") == hello);

  const Finished again = RunWithoutTerminal(Args({}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path());
  EXPECT_EQ(again.code, 0) << again.out << again.err;
}
#endif
