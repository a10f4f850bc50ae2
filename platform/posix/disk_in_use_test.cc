/*
 * Runs DiskInUseUnder against a made-up system state: a scratch directory holds the images, a
 * small imitation of sysfs and a mount table, and DiskUseRoots points the code there. Each test
 * arranges one reason for a disk to be busy and checks the answer. Locks are the exception, as
 * they are real ones taken on the scratch files.
 */
#include "platform/disk_in_use.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/posix/disk_in_use_roots.h"
#include "tests/support/scratch_dir.h"

namespace {

// A lock of the kind virtual-machine programs keep on their images: a read
// lock on a range, through an open file description of its own.
int HoldReadLock(const std::string& path) {
  // The lock lasts as long as the returned descriptor, which the caller must close. A single
  // locked byte is enough, since the code under test asks for a write lock on the whole file.
  int fd = open(path.c_str(), O_RDONLY);
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 100;
  fl.l_len = 1;
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  return fd;
}

class DiskInUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("disk.img", std::string(4096, 'd'));
    dir.Write("other.img", std::string(512, 'o'));
    dir.Write("mountinfo", "22 1 0:21 / /proc rw - proc proc rw\n");
    std::filesystem::create_directories(dir.Native("sys/block/sda"));
    roots.sys_block = dir.Native("sys/block");
    roots.sys_dev_block = dir.Native("sys/dev/block");
    roots.mountinfo = dir.Native("mountinfo");
  }
  // A loop device attached to path.
  void AttachLoop(const std::string& loop, const std::string& path) {
    dir.Write("sys/block/" + loop + "/loop/backing_file", path + "\n");
  }
  // With fd -1 this only probes for a conflict; with an open descriptor it takes the lock and
  // leaves it held on success.
  DiskUse Use(const std::string& name, int fd = -1) {
    return DiskInUseUnder(dir.Native(name).c_str(), fd, roots);
  }
  ScratchDir dir;
  DiskUseRoots roots;
};

TEST_F(DiskInUseTest, AnImageOnALoopDeviceByAnyOfItsNames) {
  EXPECT_EQ(Use("disk.img"), DISK_FREE);
  AttachLoop("loop0", dir.Native("other.img"));
  EXPECT_EQ(Use("disk.img"), DISK_FREE) << "another file's loop device";
  // A hard link has another path but the same device and inode, so comparing path text would miss
  // it.
  ASSERT_EQ(link(dir.Native("disk.img").c_str(), dir.Native("same.img").c_str()), 0);
  AttachLoop("loop7", dir.Native("same.img"));
  EXPECT_EQ(Use("disk.img"), DISK_ON_LOOP_DEVICE);
}

TEST_F(DiskInUseTest, ADeviceMountedItselfOrThroughAPartition) {
  // A block device node of numbers no real disk has.
  if (mknod(dir.Native("sdz").c_str(), S_IFBLK | 0600, makedev(259, 700)) != 0)
    GTEST_SKIP() << "block device nodes cannot be made here";
  // sysfs: the disk 259:700 and its partition 259:701 below it.
  dir.Write("sys/devices/sdz/dev", "259:700\n");
  dir.Write("sys/devices/sdz/sdz1/dev", "259:701\n");
  dir.Write("sys/devices/sdz/sdz1/partition", "1\n");
  dir.Write("sys/devices/other/dev", "259:800\n");
  dir.Write("sys/devices/other/other1/partition", "1\n");
  std::filesystem::create_directories(dir.Native("sys/dev/block"));
  // The links matter: 259:701/../dev resolves through the link's target to sys/devices/sdz/dev,
  // which reads 259:700, the disk asked about. For 259:801 the same step reads 259:800, so that
  // mount does not count.
  std::filesystem::create_directory_symlink(dir.Native("sys/devices/sdz/sdz1"),
                                            dir.Native("sys/dev/block/259:701"));
  std::filesystem::create_directory_symlink(dir.Native("sys/devices/other/other1"),
                                            dir.Native("sys/dev/block/259:801"));
  struct Case {
    const char* what;
    const char* mountinfo;
    DiskUse use;
  } cases[] = {
      {"nothing of it mounted", "22 1 0:21 / /proc rw - proc proc rw\n", DISK_FREE},
      {"the disk itself", "22 1 0:21 / /proc rw - proc proc rw\n40 22 259:700 / /mnt rw - vfat /dev/sdz rw\n",
       DISK_MOUNTED},
      {"one of its partitions", "41 22 259:701 / /mnt/a rw - vfat /dev/sdz1 rw\n", DISK_MOUNTED},
      {"another disk's partition", "42 22 259:801 / /mnt/b rw - ext4 /dev/other1 rw\n", DISK_FREE},
  };
  for (const Case& c : cases) {
    dir.Write("mountinfo", c.mountinfo);
    EXPECT_EQ(Use("sdz"), c.use) << c.what;
  }
}

TEST_F(DiskInUseTest, ALockHeldElsewhereAndTheLockTheWriteTakes) {
  int vm = HoldReadLock(dir.Native("disk.img"));
  EXPECT_EQ(Use("disk.img"), DISK_LOCKED);
  int fd = open(dir.Native("disk.img").c_str(), O_RDWR);
  // The attempt fails against the read lock and leaves fd without a lock, which is why the file is
  // free once vm is closed.
  EXPECT_EQ(Use("disk.img", fd), DISK_LOCKED);
  close(vm);
  EXPECT_EQ(Use("disk.img"), DISK_FREE);

  // The write's own lock covers the whole file while its descriptor is open.
  EXPECT_EQ(Use("disk.img", fd), DISK_FREE);
  // The probe opens a descriptor of its own, and open file description locks conflict even within
  // one process.
  EXPECT_EQ(Use("disk.img"), DISK_LOCKED);
  close(fd);
  EXPECT_EQ(Use("disk.img"), DISK_FREE);
}

TEST_F(DiskInUseTest, WhatCannotBeExaminedIsNotInUse) {
  EXPECT_EQ(Use("missing.img"), DISK_FREE);
  // Without a loop device directory to scan, the check moves on to the lock probe, which finds no
  // conflict.
  roots.sys_block = dir.Native("nosys");
  roots.mountinfo = dir.Native("nomountinfo");
  EXPECT_EQ(Use("disk.img"), DISK_FREE);
}

}  // namespace
