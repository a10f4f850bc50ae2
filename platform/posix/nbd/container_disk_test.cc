// Container images that qemu-img made at test time from one raw FAT disk:
// qemu-nbd serves each one's disk byte for byte as the raw image holds it,
// a write lands inside the container (qemu-img check stays clean), an
// unfinished one is put back through the server, qemu's lock of another
// program keeps reads or writes out, and no server outlives its process.
#include "platform/posix/container_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk.h"
#include "platform/disk_in_use.h"
#include "platform/posix/image_file.h"
#include "platform/posix/image_host_file.h"
#include "platform/posix/nbd/nbd_server.h"
#include "platform/posix/nbd/qemu_img_map.h"
#include "platform/posix/scoped_env.h"
#include "tests/support/disk_tools.h"
#include "tests/support/scratch_dir.h"

namespace {

const uint64_t kFirst = 2048;

std::string Pattern(unsigned seed, size_t size) {
  std::string s(size, '\0');
  for (size_t k = 0; k < size; ++k) s[k] = char((k * 131 + seed * 7 + k / 509) & 0xFF);
  return s;
}

// The qemu-img output format and options of each container kind, and
// whether qemu-img map shows where its data lie in the file (qemu's VHDX
// driver does not).
struct Format {
  const char* name;
  const char* options;
  ImageContainer container;
  bool mapped;
};
// clang-format off
const Format kFormats[] = {
    {"qcow2", "", IMAGE_QCOW2, true},
    {"vmdk", "", IMAGE_VMDK, true},
    {"vhdx", "", IMAGE_VHDX, false},
    {"vpc", "-o subformat=dynamic,force_size=on", IMAGE_DYNAMIC_VHD, true},
    {"vdi", "", IMAGE_VDI, true},
    {"qcow", "", IMAGE_QCOW, true},
};
// clang-format on

class ContainerDiskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    raw_ = dir_->Native("disk.img");
    ok_ = MakePartitionedDisk(raw_, 24ull << 20, "label: dos\nstart=2048, type=6\n") &&
          FormatFat(raw_, 16, kFirst, (24ull << 11) - kFirst, "-s 1");
    dir_->Write("tree/BIG.EXE", Pattern(1, 700000));
    dir_->Write("tree/DOS/SMALL.COM", Pattern(2, 3000));
    ok_ = ok_ && RunTool("cd " + ShellQuote(dir_->Native("tree")) + " && mcopy -s -m " +
                         MtoolsImage(raw_, kFirst) + " * ::/");
    for (const Format& f : kFormats)
      ok_ = ok_ && RunTool(std::string("qemu-img convert -f raw -O ") + f.name + " " + f.options + " " +
                           ShellQuote(raw_) + " " + ShellQuote(Container(f.name)));
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override { ASSERT_TRUE(ok_); }

  static std::string Container(const std::string& format) { return dir_->Native("disk." + format); }
  // A copy of the qcow2 image of its own, for a test that writes.
  std::string FreshQcow2(const std::string& name) {
    const std::string copy = dir_->Native(name);
    EXPECT_TRUE(RunTool("cp " + ShellQuote(Container("qcow2")) + " " + ShellQuote(copy)));
    return copy;
  }
  // The disk inside a container, as qemu-img converts it out.
  std::string DiskOf(const std::string& image) {
    const std::string out = image + ".raw";
    EXPECT_TRUE(RunTool("qemu-img convert -O raw " + ShellQuote(image) + " " + ShellQuote(out)));
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    unlink(out.c_str());
    return bytes.str();
  }
  static bool Clean(const std::string& image) { return RunTool("qemu-img check -q " + ShellQuote(image)); }
  static uint64_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
  }

  static ScratchDir* dir_;
  static std::string raw_;
  static bool ok_;
};

ScratchDir* ContainerDiskTest::dir_ = nullptr;
std::string ContainerDiskTest::raw_;
bool ContainerDiskTest::ok_ = false;

}  // namespace

TEST_F(ContainerDiskTest, EveryFormatServesTheRawDiskByteForByte) {
  const std::string raw = dir_->Read("disk.img");
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    ImageContainer container = IMAGE_RAW;
    ContainerProblem problem = kContainerNotBuilt;
    int fd = 7;
    std::unique_ptr<ImageDisk> disk = OpenImageDisk(Container(f.name), &container, &fd, &problem);
    ASSERT_TRUE(disk);
    EXPECT_EQ(container, f.container);
    EXPECT_EQ(problem, kContainerOk);
    EXPECT_EQ(fd, -1);
    ASSERT_EQ(disk->Size(), raw.size());
    // Several reading threads at once, each in pieces of another size
    // (odd ones too), cover the disk between them: while the map is made
    // (through the servers), and once it is there (from the file where it
    // maps, from the servers elsewhere).
    for (const char* when : {"before the map", "with the map"}) {
      if (when[0] == 'w') {
        EXPECT_EQ(WaitForContainerMap(Container(f.name)), f.mapped);
      }
      std::vector<std::string> read(4, std::string(raw.size(), '\0'));
      std::vector<std::thread> threads;
      for (unsigned t = 0; t < read.size(); ++t)
        threads.emplace_back([&, t] {
          const size_t step = size_t(1) << (12 + 3 * t);
          for (size_t at = t; at < raw.size(); at += step + 3) {
            const size_t n = std::min(step + 3, raw.size() - at);
            if (!disk->ReadAt(at, &read[t][at], n)) return;
          }
        });
      for (std::thread& t : threads) t.join();
      for (unsigned t = 0; t < read.size(); ++t)
        EXPECT_TRUE(read[t].compare(t, std::string::npos, raw, t, std::string::npos) == 0)
            << when << ", thread " << t;
    }
    std::string read(2, '\0');
    char byte;
    EXPECT_FALSE(disk->ReadAt(raw.size(), &byte, 1));
    EXPECT_FALSE(disk->ReadAt(raw.size() - 1, &read[0], 2));
  }
}

// What is not plain data of the container file itself is read through the
// server: a backing file's clusters, compressed ones.
TEST_F(ContainerDiskTest, BytesOutsideTheFileItselfComeFromTheServer) {
  const std::string overlay = dir_->Native("overlay.qcow2"), compressed = dir_->Native("compressed.qcow2");
  ASSERT_TRUE(RunTool("qemu-img create -q -f qcow2 -b " + ShellQuote(Container("qcow2")) + " -F qcow2 " +
                      ShellQuote(overlay) + " && qemu-io -f qcow2 -c 'write -P 0x55 1M 64k' " +
                      ShellQuote(overlay)));
  ASSERT_TRUE(
      RunTool("qemu-img convert -c -f raw -O qcow2 " + ShellQuote(raw_) + " " + ShellQuote(compressed)));
  std::string with_overlay = dir_->Read("disk.img");
  with_overlay.replace(1 << 20, 65536, std::string(65536, '\x55'));
  struct Case {
    const std::string& image;
    const std::string& disk;
    size_t extents_of_its_own;
  };
  for (const Case& c : {Case{overlay, with_overlay, 1}, Case{compressed, dir_->Read("disk.img"), 0}}) {
    SCOPED_TRACE(c.image);
    struct stat st;
    ASSERT_EQ(stat(c.image.c_str(), &st), 0);
    const std::vector<ContainerExtent> map =
        QemuImgMap(c.image, "qcow2", c.disk.size(), uint64_t(st.st_size));
    EXPECT_EQ(map.size(), c.extents_of_its_own);
    ImageContainer container;
    std::unique_ptr<ImageDisk> disk = OpenImageDisk(c.image, &container);
    ASSERT_TRUE(disk);
    std::string read(c.disk.size(), '\0');
    for (size_t at = 0; at < read.size(); at += 200000)
      ASSERT_TRUE(disk->ReadAt(at, &read[at], std::min<size_t>(200000, read.size() - at))) << at;
    EXPECT_TRUE(read == c.disk);
  }
}

TEST_F(ContainerDiskTest, AWriteLandsInTheContainersDiskAndLeavesItClean) {
  const std::string image = FreshQcow2("write.qcow2");
  // An internal snapshot: the write then puts its clusters somewhere new,
  // so that a reader that kept the old map would read the old bytes.
  ASSERT_TRUE(RunTool("qemu-img snapshot -c before " + ShellQuote(image)));
  // A reader of the image in this process meanwhile: its servers hold
  // qemu's lock, so the write ends them first, and they read afresh after.
  ImageContainer container;
  std::unique_ptr<ImageDisk> reader = OpenImageDisk(image, &container);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitForContainerMap(image));
  std::string before(1300, '\0');
  ASSERT_TRUE(reader->ReadAt(300, &before[0], before.size()));

  const std::string bytes(1300, 'N');  // across three sectors
  ImageWriteCheck check;
  ASSERT_TRUE(WriteImageBytes(image, 300, bytes.data(), bytes.size(), uint64_t(-1), &check)) << check;
  struct stat st;
  EXPECT_NE(stat(ImageJournalPath(image).c_str(), &st), 0) << "no journal is left";
  EXPECT_TRUE(Clean(image));
  std::string expected = dir_->Read("disk.img");
  expected.replace(300, bytes.size(), bytes);
  EXPECT_TRUE(DiskOf(image) == expected);
  EXPECT_EQ(dir_->Read("write.qcow2").substr(0, 4), "QFI\xfb");
  // Read again through a new server, then through the new map.
  for (int i = 0; i < 2; ++i) {
    std::string after(1300, '\0');
    ASSERT_TRUE(reader->ReadAt(300, &after[0], after.size()));
    EXPECT_EQ(after, bytes) << i;
    EXPECT_TRUE(WaitForContainerMap(image));
  }
  // A write past the disk's end is refused and changes nothing.
  EXPECT_FALSE(WriteImageBytes(image, expected.size() - 4, "12345678", 8, uint64_t(-1), &check));
  EXPECT_TRUE(DiskOf(image) == expected);
}

TEST_F(ContainerDiskTest, AnUnfinishedWriteIsPutBackThroughTheServerAndAFilesJournalIsLeftAlone) {
  const std::string image = FreshQcow2("undo.qcow2");
  const std::string raw = dir_->Read("disk.img");
  ImageWriteCheck check;
  const std::string changed(512, 'X');
  ASSERT_TRUE(WriteImageBytes(image, 512, changed.data(), changed.size(), uint64_t(-1), &check));
  // What a write killed after its first sector leaves: the old bytes of
  // sector 1 of the disk, under the container mark.
  const std::string header = JournalHeader(raw.size(), Inode(image), 3, true);
  const std::string journal = header + JournalEntryBytes(header, 512, raw.substr(512, 512));
  std::ofstream(ImageJournalPath(image), std::ios::binary) << journal;
  size_t undone = 0;
  ASSERT_EQ(RecoverImageFile(image, &undone, &check), kRecoveryRolledBack);
  EXPECT_EQ(undone, 1u);
  EXPECT_TRUE(DiskOf(image) == raw);
  EXPECT_TRUE(Clean(image));

  // The same entry under the mark of a file's journal: its offset is no
  // offset in the container file, which is not touched.
  const std::string file_header = JournalHeader(raw.size(), Inode(image), 3);
  std::ofstream(ImageJournalPath(image), std::ios::binary)
      << file_header + JournalEntryBytes(file_header, 0, std::string(512, 'u'));
  const std::string file_before = dir_->Read("undo.qcow2");
  EXPECT_EQ(RecoverImageFile(image, &undone, &check), kRecoveryOtherImage);
  EXPECT_TRUE(dir_->Read("undo.qcow2") == file_before);
  EXPECT_FALSE(WriteImageBytes(image, 0, "x", 1, uint64_t(-1), &check));
  EXPECT_EQ(check, kImageJournalLeft);
  ImageContainer container;
  EXPECT_TRUE(OpenImageDisk(image, &container)) << "the image is still read";
}

TEST_F(ContainerDiskTest, AnotherProgramsHoldOnTheImageKeepsReadsOrWritesOut) {
  struct Case {
    const char* what;
    bool holder_writes;  // a running virtual machine; else another check reading it
    bool reads;
  };
  for (const Case& c : {Case{"a virtual machine", true, false}, Case{"another reader", false, true}}) {
    SCOPED_TRACE(c.what);
    const std::string image = FreshQcow2(std::string("held-") + (c.holder_writes ? "w" : "r") + ".qcow2");
    NbdServer::Outcome why;
    std::unique_ptr<NbdServer> holder(NbdServer::Start(image, "qcow2", !c.holder_writes, &why));
    ASSERT_TRUE(holder);
    ContainerProblem problem;
    EXPECT_EQ(ContainerDisk(image, IMAGE_QCOW2, &problem) != nullptr, c.reads);
    EXPECT_EQ(problem, c.reads ? kContainerOk : kContainerInUse);
    const std::string file_before = dir_->Read(image.substr(image.rfind('/') + 1));
    ImageWriteCheck check;
    EXPECT_FALSE(WriteImageBytes(image, 0, "x", 1, uint64_t(-1), &check));
    EXPECT_EQ(check, kImageLocked);
    EXPECT_EQ(ImageWriteErrno(check), EBUSY);
    holder.reset();
    EXPECT_TRUE(dir_->Read(image.substr(image.rfind('/') + 1)) == file_before);
    // Once it has ended the write goes in.
    EXPECT_TRUE(WriteImageBytes(image, 0, "x", 1, uint64_t(-1), &check)) << check;
  }
}

TEST_F(ContainerDiskTest, WithoutQemuNbdTheProblemSaysSo) {
  const std::string image = FreshQcow2("no-server.qcow2");
  mkdir(dir_->Native("empty-bin").c_str(), 0700);
  ScopedEnv path("PATH", dir_->Native("empty-bin").c_str());
  ContainerProblem problem;
  EXPECT_FALSE(ContainerDisk(image, IMAGE_QCOW2, &problem));
  EXPECT_EQ(problem, kContainerNoServer);
  ImageWriteCheck check;
  EXPECT_FALSE(WriteImageBytes(image, 0, "x", 1, uint64_t(-1), &check));
  EXPECT_EQ(check, kImageNoContainerReader);
  // A damaged VHD footer gets no reader at all.
  EXPECT_FALSE(ContainerDisk(image, IMAGE_DAMAGED_VHD, &problem));
  EXPECT_EQ(problem, kContainerNoFormat);
}

// A sector repair's transfers reach the disk inside the container: a read,
// a write through the journal, and a write refused while another program
// holds the image, which SectorDriveInUse then names (this run's own
// servers are not counted).
TEST_F(ContainerDiskTest, SectorTransfersGoToTheDiskInsideTheContainer) {
  const std::string image = FreshQcow2("sectors.qcow2");
  ScopedEnv disks("SENTRINE_DISKS", ("0x80,16,63=" + image).c_str());
  std::string expected = dir_->Read("disk.img");
  unsigned char sector[512];
  ASSERT_EQ(rwabs(2, 0x80, 0, 0, 1, sector), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 512), expected.substr(0, 512));
  EXPECT_EQ(SectorDriveInUse(0x80), DISK_FREE);

  std::memset(sector, 'S', sizeof sector);
  ASSERT_EQ(rwabs(3, 0x80, 0, 1, 2, sector), 0);  // head 1, sector 2: block 64
  expected.replace(64 * 512, 512, std::string(512, 'S'));
  EXPECT_TRUE(DiskOf(image) == expected);
  EXPECT_TRUE(Clean(image));
  std::memset(sector, 0, sizeof sector);
  ASSERT_EQ(rwabs(2, 0x80, 0, 1, 2, sector), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 512), std::string(512, 'S'));

  NbdServer::Outcome why;
  std::unique_ptr<NbdServer> holder(NbdServer::Start(image, "qcow2", true, &why));
  ASSERT_TRUE(holder);
  std::memset(sector, 'T', sizeof sector);
  EXPECT_EQ(rwabs(3, 0x80, 0, 1, 2, sector), EBUSY);
  EXPECT_EQ(SectorDriveInUse(0x80), DISK_LOCKED);
  holder.reset();
  EXPECT_EQ(SectorDriveInUse(0x80), DISK_FREE);
  EXPECT_TRUE(DiskOf(image) == expected);
}

// A backing image named as a network location or as options for qemu,
// at the top of the chain or further down, is never handed to qemu.
TEST_F(ContainerDiskTest, ABackingImageThatIsNoLocalFileIsNotFollowed) {
  const std::string foreign = dir_->Native("foreign.qcow2"), top = dir_->Native("top.qcow2");
  ASSERT_TRUE(
      RunTool("qemu-img create -q -u -f qcow2 -b 'json:{\"driver\":\"null-co\",\"size\":25165824}' -F raw " +
              ShellQuote(foreign) + " 24M && qemu-img create -q -u -f qcow2 -b foreign.qcow2 -F qcow2 " +
              ShellQuote(top) + " 24M"));
  for (const std::string& image : {foreign, top}) {
    SCOPED_TRACE(image);
    ImageContainer container;
    ContainerProblem problem = kContainerOk;
    EXPECT_FALSE(OpenImageDisk(image, &container, nullptr, &problem));
    EXPECT_EQ(problem, kContainerForeignBacking);
    ImageWriteCheck check;
    EXPECT_FALSE(WriteImageBytes(image, 0, "x", 1, uint64_t(-1), &check));
    EXPECT_EQ(check, kImageContainerRefused);
    EXPECT_EQ(QemuNbdServersOf(image), 0);
  }
}

// qemu would read a differencing VHD as if it had no parent (the parent's
// blocks as zeros): such an image is refused, not misread.
TEST_F(ContainerDiskTest, ADifferencingVhdIsRefused) {
  ASSERT_TRUE(MakeDifferencingVhd(Container("vpc"), dir_->Native("differencing.vhd")));
  ImageContainer container = IMAGE_RAW;
  ContainerProblem problem = kContainerOk;
  EXPECT_FALSE(OpenImageDisk(dir_->Native("differencing.vhd"), &container, nullptr, &problem));
  EXPECT_EQ(container, IMAGE_DIFFERENCING_VHD);
  EXPECT_EQ(problem, kContainerNoFormat);
  EXPECT_EQ(QemuNbdServersOf(dir_->Native("differencing.vhd")), 0);
}

// A Ctrl-C on the terminal reaches the servers (they are in the program's
// process group); the run may go on, and its reads with new servers.
TEST_F(ContainerDiskTest, ReadsGoOnAfterTheServersWereInterrupted) {
  const std::string image = FreshQcow2("interrupted.qcow2");
  ImageContainer container;
  std::unique_ptr<ImageDisk> disk = OpenImageDisk(image, &container);
  ASSERT_TRUE(disk);
  const uint64_t end = disk->Size() - 512;  // the disk's unused end: through a server
  char sector[512];
  ASSERT_TRUE(disk->ReadAt(end, sector, sizeof sector));
  const std::vector<int> servers = QemuNbdServerIds(image);
  ASSERT_FALSE(servers.empty());
  for (int pid : servers) kill(pid, SIGINT);
  ASSERT_TRUE(QemuNbdServersEnd(image));
  std::memset(sector, 'x', sizeof sector);
  ASSERT_TRUE(disk->ReadAt(end, sector, sizeof sector));
  EXPECT_EQ(std::string(sector, sizeof sector), dir_->Read("disk.img").substr(end, 512));
  EXPECT_GE(QemuNbdServersOf(image), 1);
}

TEST_F(ContainerDiskTest, NoServerOutlivesItsProcess) {
  const std::string image = FreshQcow2("lifetime.qcow2");
  struct Case {
    const char* what;
    int signal;  // 0: the process ends by itself
  };
  for (const Case& c : {Case{"a normal end", 0}, Case{"a kill", SIGKILL}, Case{"a termination", SIGTERM}}) {
    SCOPED_TRACE(c.what);
    int ready[2], go[2];
    // Close-on-exec: a server the child starts must not hold them open.
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // Servers on several threads, as the reading threads start them (the
      // disk's unused end is no data of the file: it comes from a server).
      ImageContainer container;
      std::unique_ptr<ImageDisk> disk = OpenImageDisk(image, &container);
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t)
        threads.emplace_back([&disk] {
          char sector[512];
          if (!disk || !disk->ReadAt(0, sector, sizeof sector) ||
              !disk->ReadAt(disk->Size() - sizeof sector, sector, sizeof sector))
            _exit(2);
        });
      for (std::thread& t : threads) t.join();
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(3);
      if (c.signal == 0) exit(0);  // through the program's own end
      for (;;) pause();
    }
    close(ready[1]);
    close(go[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_GE(QemuNbdServersOf(image), 2);
    ASSERT_EQ(write(go[1], &ok, 1), 1);
    close(go[1]);
    if (c.signal) kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.signal == 0) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_EQ(QemuNbdServersOf(image), 0) << "ended and waited for before the process ended";
    }
    EXPECT_TRUE(QemuNbdServersEnd(image));
  }
}
