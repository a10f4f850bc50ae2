// Repair from the result list of a verify run on a disk image, through a
// pseudo-terminal: the changed programs are rebuilt inside the image, the
// volume stays sound, and a repair while another program holds the image
// says why it wrote nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  std::vector<std::string> Args(const std::vector<std::string>& more) const {
    std::vector<std::string> all = {"--image=" + image_, "/X=password1",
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
  ScratchDir dir_;
  std::string image_;
};

TEST_F(ImageRepairTest, TheResultListRepairsProgramsInsideTheImage) {
  const std::string hello = dir_.Read("c/DOS/HELLO.COM"), count = dir_.Read("c/DOS/COUNT.COM");
  ASSERT_EQ(RunWithoutTerminal(Args({"/CREATE"}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path()).code, 0);
  InfectImage();
  const std::string infected = dir_.Read("floppy.img");

  PtyRun run(Args({}), {"SENTRINE_PATH=", "TZ=UTC"}, dir_.path(), 100, 30);
  ASSERT_TRUE(run.WaitFor("Changed files that can be repaired:")) << run.screen();
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\HELLO.COM"))) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
  {
    // A virtual machine runs from the image meanwhile: nothing is written.
    const int fd = open(image_.c_str(), O_RDONLY);
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    run.Type("r");
    ASSERT_TRUE(run.WaitFor("The file was not repaired: its disk image is attached to a loop device,"))
        << run.screen();
    run.Type("\r");
    close(fd);
  }
  EXPECT_TRUE(dir_.Read("floppy.img") == infected);
  // The line stays; chosen again, it repairs now.
  run.Type("j");
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\COUNT.COM"))) << run.screen();
  run.Type("k");
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\HELLO.COM"))) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
  run.Type("r");
  ASSERT_TRUE(run.WaitFor("The file has been repaired.")) << run.screen();
  run.Type("\r");
  ASSERT_TRUE(run.WaitFor(Selected("C:\\DOS\\COUNT.COM"))) << run.screen();
  ASSERT_TRUE(run.WaitFor("[X] Close  [R] Repair  [U] Update")) << run.screen();
  run.Type("r");
  ASSERT_TRUE(run.WaitFor("The file has been repaired.")) << run.screen();
  run.Type("\r");
  run.Type("x");
  EXPECT_EQ(run.Wait(), 0);  // every finding repaired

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
#endif
