/*
 * Checks journaled writes on a four-sector scratch image by comparing the whole file with what it
 * should hold. Locks are held by a forked process, since a process's own record locks do not
 * conflict with each other, and cut-short writes run in a forked child that ends at a chosen write
 * or flush. Some tests call WriteImageBytes directly; others go through rwabs, with SENTRINE_DISKS
 * mapping disk 0x80 to the image. Recovery is set off by OpenImageDisk or by a sector read.
 */
#include "platform/posix/image_host_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/disk.h"
#include "platform/fault_injection.h"
#include "platform/posix/image_file.h"
#include "platform/posix/scoped_env.h"
#include "tests/support/killed_child.h"
#include "tests/support/scratch_dir.h"

namespace {

// Four sectors, each byte telling where it is.
std::string Image() {
  std::string s(4 * 512, '\0');
  // 13 * 512 is a multiple of 256, so i * 13 alone would repeat in every sector; i / 512 makes the
  // sectors differ, so that bytes put in the wrong one show.
  for (size_t i = 0; i < s.size(); ++i) s[i] = char(i * 13 + i / 512);
  return s;
}

// Three sectors' worth written across sector borders, as one operation.
const uint64_t kAt = 300;
// With kAt, bytes 300 to 1599 change: sectors 0 and 3 in part, 1 and 2 in full.
const std::string& NewBytes() {
  static const std::string kBytes(1300, 'N');
  return kBytes;
}
std::string Written() { return Image().replace(kAt, NewBytes().size(), NewBytes()); }

// Another process holding a classic record lock on one byte of the image,
// as older emulators keep on their images; the lock goes when that process
// ends (the scope's end kills it).
pid_t LockInOtherProcess(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 100;
    fl.l_len = 1;
    const char ok = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 1 : 0;
    // Reported only after the lock was tried, so that the parent cannot run ahead of it; pause
    // then keeps the process, and with it the lock, alive.
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    for (;;) pause();
  }
  // Without this close the read below would wait for ever if the child ended before writing, since
  // the parent itself would hold the pipe's write end open.
  close(ready[1]);
  char ok = 0;
  const bool locked = read(ready[0], &ok, 1) == 1 && ok == 1;
  close(ready[0]);
  EXPECT_TRUE(locked);
  return pid;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class ImageHostFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("disk.img", Image()); }
  std::string image() const { return dir_.Native("disk.img"); }
  std::string journal() const { return ImageJournalPath(image()); }
  uint64_t Inode() const {
    struct stat st;
    return stat(image().c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
  }
  // Runs the write in a child process that ends at once at its nth call of
  // op; answers whether it ended there (false: it finished first).
  bool WriteEndingAt(FaultOp op, int nth, const std::function<int()>& write) {
    const pid_t pid = fork();
    if (pid == 0) {
      FaultEndProcessAtNth(op, nth);
      // _exit skips the exit handlers and the buffered output that the child inherited from the
      // test program.
      _exit(write() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    // Status 86 stands for a child ended at the chosen call; 0 is a finished write, and 1, a write
    // that failed without being ended, fails the expectation below.
    if (WEXITSTATUS(status) == 86) return true;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return false;
  }
  ScratchDir dir_;
};

}  // namespace

TEST_F(ImageHostFileTest, AWriteLeavesNoJournalAndChangesOnlyItsBytes) {
  ImageWriteCheck check;
  ASSERT_TRUE(WriteImageBytes(image(), kAt, NewBytes().data(), NewBytes().size(), Image().size(), &check));
  EXPECT_TRUE(dir_.Read("disk.img") == Written());
  EXPECT_FALSE(Exists(journal()));
  // 2040 + 9 is 2049, one byte beyond the image's 2048: the write is refused whole, without the 8
  // bytes that would fit.
  EXPECT_FALSE(WriteImageBytes(image(), 2040, "12345678x", 9, Image().size(), &check)) << "past the end";
  EXPECT_TRUE(dir_.Read("disk.img") == Written());
}

TEST_F(ImageHostFileTest, AnImageInUseIsNotWritten) {
  enum Use { kVirtualMachineLock, kForeignFileAsJournal, kJournalOfAReplacedImage };
  struct Case {
    const char* what;
    Use use;
    ImageWriteCheck expected;
    int error;
  };
  const Case cases[] = {
      {"another program's lock", kVirtualMachineLock, kImageLocked, EBUSY},
      {"a file under the journal's name that is no journal", kForeignFileAsJournal, kImageJournalLeft, EIO},
      {"a journal of the image before it was replaced", kJournalOfAReplacedImage, kImageJournalLeft, EIO},
  };
  for (const Case& c : cases) {
    dir_.Write("disk.img", Image());
    EndedWithScope holder{c.use == kVirtualMachineLock ? LockInOtherProcess(image()) : 0};
    if (c.use == kForeignFileAsJournal) dir_.Write("disk.img.undo", "notes.txt\n");
    // An inode one off the image's own makes this the journal of another file, which must be
    // neither undone nor removed.
    if (c.use == kJournalOfAReplacedImage)
      dir_.Write("disk.img.undo", JournalHeader(Image().size(), Inode() + 1, 3));
    ImageWriteCheck check;
    EXPECT_FALSE(WriteImageBytes(image(), kAt, NewBytes().data(), NewBytes().size(), Image().size(), &check))
        << c.what;
    EXPECT_EQ(check, c.expected) << c.what;
    EXPECT_EQ(ImageWriteErrno(check), c.error) << c.what;
    EXPECT_TRUE(dir_.Read("disk.img") == Image()) << c.what;
    // A journal refused as not the image's must still be there, while the write refused for the
    // lock must have made none.
    EXPECT_EQ(Exists(journal()), c.expected == kImageJournalLeft) << c.what;
    // Left in place, the journal would have the next case refused for the wrong reason.
    unlink(journal().c_str());
  }
}

TEST_F(ImageHostFileTest, AnImageThatCannotBeOpenedForWritingIsReadOnly) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes a file without write permission";
  ASSERT_EQ(chmod(image().c_str(), 0444), 0);
  ImageWriteCheck check;
  EXPECT_FALSE(WriteImageBytes(image(), 0, "x", 1, Image().size(), &check));
  EXPECT_EQ(check, kImageReadOnly);
  EXPECT_TRUE(dir_.Read("disk.img") == Image());
}

TEST_F(ImageHostFileTest, AProcessEndedAtAnyWriteOrSyncLeavesTheImageWholeForTheNextOpen) {
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + image()).c_str());
  // Static, since the second case's lambda uses it without capturing it.
  static unsigned char sector[512];
  std::memset(sector, 'S', sizeof sector);
  struct Case {
    const char* what;
    std::function<int()> write;
    std::string after;
  };
  // rwabs counts sectors from 1: its sector 3 is bytes 1024 to 1535 of the image.
  const Case cases[] = {
      {"three sectors' bytes in one operation",
       [this] {
         ImageWriteCheck check;
         return WriteImageBytes(image(), kAt, NewBytes().data(), NewBytes().size(), Image().size(), &check);
       },
       Written()},
      {"a sector repair's write", [] { return rwabs(3, 0x80, 0, 0, 3, sector) == 0 ? 1 : 0; },
       Image().replace(1024, 512, std::string(512, 'S'))},
  };
  for (const Case& c : cases) {
    for (FaultOp op : {FAULT_WRITE, FAULT_FLUSH}) {
      int ended = 0;
      // Each round ends the child one call later, until the write finishes before its nth call;
      // that round checks the full result and leaves the loop.
      for (int nth = 1; nth < 20; ++nth) {
        dir_.Write("disk.img", Image());
        if (!WriteEndingAt(op, nth, c.write)) {
          EXPECT_TRUE(dir_.Read("disk.img") == c.after) << c.what;
          break;
        }
        ++ended;
        // The next open puts back what the stopped write left.
        ImageContainer container;
        ASSERT_TRUE(OpenImageDisk(image(), &container)) << c.what << " " << op << " " << nth;
        EXPECT_FALSE(Exists(journal())) << c.what << " " << op << " " << nth;
        const std::string now = dir_.Read("disk.img");
        // Both the old and the new image count as whole; a mix of the two does not.
        EXPECT_TRUE(now == Image() || now == c.after) << c.what << " " << op << " " << nth;
      }
      EXPECT_GE(ended, 2) << c.what << " " << op;  // the journal's write and sync, then the image's
    }
  }
}

TEST_F(ImageHostFileTest, ASectorReadPutsBackAnUnfinishedWriteFirst) {
  // What a write stopped after its first image write leaves: the journal of
  // sector 0 and the sector changed.
  const std::string header = JournalHeader(Image().size(), Inode(), 11);
  // The header's inode was taken before disk.img is written again below, so the test counts on
  // that write keeping the same file.
  dir_.Write("disk.img.undo", header + JournalEntryBytes(header, 0, Image().substr(0, 512)));
  std::string changed = Image();
  changed.replace(0, 512, std::string(512, 'X'));
  dir_.Write("disk.img", changed);
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + image()).c_str());
  unsigned char sector[512];
  ASSERT_EQ(rwabs(2, 0x80, 0, 0, 1, sector), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 512), Image().substr(0, 512));
  EXPECT_FALSE(Exists(journal()));
  EXPECT_TRUE(dir_.Read("disk.img") == Image());
}

TEST_F(ImageHostFileTest, ASectorWriteGoesThroughTheJournalAndIsRefusedWhileLocked) {
  ScopedEnv disks("SENTRINE_DISKS", ("0x80=" + image()).c_str());
  unsigned char sector[512];
  std::memset(sector, 'S', sizeof sector);
  {
    // The holder's scope ends before the second write, which succeeds only once the lock is gone.
    EndedWithScope holder{LockInOtherProcess(image())};
    EXPECT_EQ(rwabs(3, 0x80, 0, 0, 2, sector), EBUSY);
    EXPECT_TRUE(dir_.Read("disk.img") == Image());
  }
  ASSERT_EQ(rwabs(3, 0x80, 0, 0, 2, sector), 0);
  EXPECT_TRUE(dir_.Read("disk.img") == Image().replace(512, 512, std::string(512, 'S')));
  EXPECT_FALSE(Exists(journal()));
}
