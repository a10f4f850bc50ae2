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
