/*
 * Runs MapImage on real image files that disk tools make in a scratch directory, and compares the
 * drives, disks and text it returns or the error it gives. Tests that map an image create a
 * BuiltMessages first, because the texts come through the global pmessages. Within a test the
 * steps build on each other: an image is mapped, damaged in place and mapped again, so their order
 * matters. Some expectations depend on whether the build has NTFS support or can serve container
 * images. ImageDatabaseDir is tested on path strings alone.
 */
#include "shell/term/image_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "msgfile/messages.h"
#include "platform/image/image_journal.h"
#include "platform/posix/container_disk.h"
#include "platform/posix/image_host_file.h"

#include "tests/support/disk_tools.h"
#include "tests/support/scratch_dir.h"

namespace {

// An MBR disk as DOS letters it: primary 1 FAT16, primary 2 FAT12 and
// active, primary 3 NTFS (made by mkntfs), an extended
// partition with logical drives 5 (FAT16) and 6 (FAT12), and syslinux's
// master boot record as the boot code.
const char kMbrScript[] =
    "label: dos\n"
    "start=2048, size=16384, type=6\n"
    "start=18432, size=8192, type=1, bootable\n"
    "start=26624, size=8192, type=7\n"
    "start=34816, type=f\n"
    "start=36864, size=16384, type=6\n"
    "start=55296, size=8192, type=1\n";

// The start and size pairs repeat those in kMbrScript, in sectors of 512 bytes, and have to change
// together with them.
bool MakeMbrDisk(const std::string& path) {
  // One sector per cluster gives the 16384-sector volumes well over the 4085 clusters that FAT16
  // needs. The boot code is copied last and stops at 440 bytes, ahead of the disk signature and
  // the partition table; conv=notrunc keeps the rest of the image.
  return MakePartitionedDisk(path, 40ull << 20, kMbrScript) && FormatFat(path, 16, 2048, 16384, "-s 1") &&
         FormatFat(path, 12, 18432, 8192) && FormatFat(path, 16, 36864, 16384, "-s 1") &&
         FormatFat(path, 12, 55296, 8192) && FormatNtfs(path, 26624, 8192) &&
         RunTool("dd if=/usr/lib/syslinux/mbr/mbr.bin of=" + ShellQuote(path) +
                 " bs=440 count=1 conv=notrunc status=none");
}

// The mapping takes its texts from the message file the build made, as the
// program does.
class BuiltMessages {
 public:
  // saved_ takes the old pmessages before the body points it at file_. Without SENTRINE_BINARY_DIR
  // in the environment the message file is looked for in the current directory.
  BuiltMessages()
      : file_((std::string(std::getenv("SENTRINE_BINARY_DIR") ? std::getenv("SENTRINE_BINARY_DIR") : ".") +
               "/MESSAGES.DRV")
                  .c_str(),
              MESSAGES_SECTION_SN, 0, nullptr, 0),
        saved_(pmessages) {
    pmessages = &file_;
  }
  // The body runs before file_ is destroyed, so pmessages does not point at a dead object in
  // between.
  ~BuiltMessages() { pmessages = saved_; }
  // Tests assert this first; without a readable message file the comparisons of text would say
  // nothing about the mapping.
  bool usable() const { return file_.status == 0; }

 private:
  Messages file_;
  // Borrowed, not owned: it is only put back.
  Messages* saved_;
};

}  // namespace

// What the mapping says of the NTFS partition 3.
#ifdef SENTRINE_NTFS
const char kNtfsLine[] = "  G: partition 3, NTFS\n";
// The leading ';' lets this be appended to a list of drives. In a build without NTFS the string is
// empty, so kNtfsDrive[0] also tells the tests which build they run in.
const char kNtfsDrive[] = ";G=0x80#3";
#else
const char kNtfsLine[] =
    "  partition 3 (NTFS) is passed over: this program was built without NTFS support (libntfs-3g)\n";
const char kNtfsDrive[] = "";
#endif

TEST(ImageMapping, LettersInDosOrderForFatAndNtfs) {
  BuiltMessages messages;
  ASSERT_TRUE(messages.usable());
  ScratchDir dir;
  const std::string image = dir.Native("disk.img");
  ASSERT_TRUE(MakeMbrDisk(image));
  ImageMapping m;
  std::string error;
  ASSERT_EQ(MapImage(image, "0x81=/srv/other.img", &m, &error), 1) << error;
  EXPECT_EQ(m.image, image);
  // Partition 2 is active and becomes C:, the logical drives 5 and 6 follow, then the remaining
  // primaries 1 and 3.
  EXPECT_EQ(m.drives, std::string("C=0x80#2;D=0x80#5;E=0x80#6;F=0x80#1") + kNtfsDrive);
  EXPECT_EQ(m.disks, "0x80=" + image + ";0x81=/srv/other.img");
  EXPECT_EQ(m.text, "Disk image " + image +
                        " (MBR):\n"
                        "  C: partition 2, FAT12\n"
                        "  D: partition 5, FAT16\n"
                        "  E: partition 6, FAT12\n"
                        "  F: partition 1, FAT16\n" +
                        kNtfsLine);

  // The same ImageMapping is used again, so this also shows that the drives of the previous call
  // are replaced and not added to.
  ASSERT_EQ(MapImage(image + "#5", nullptr, &m, &error), 1) << error;
  EXPECT_EQ(m.drives, "C=0x80#5");
  EXPECT_EQ(m.disks, "0x80=" + image);
  EXPECT_EQ(MapImage(image + "#3", nullptr, &m, &error), kNtfsDrive[0] ? 1 : 0) << error;
  EXPECT_EQ(MapImage(image + "#9", nullptr, &m, &error), 0);
  EXPECT_NE(error.find("has no partition 9"), std::string::npos) << error;

  // A FAT partition whose boot sector is gone is named with the reason.
  ASSERT_TRUE(RunTool("dd if=/dev/zero of=" + ShellQuote(image) +
                      " bs=512 seek=18432 count=1 conv=notrunc status=none"));
  ASSERT_EQ(MapImage(image, nullptr, &m, &error), 1) << error;
  // With partition 2 gone each later one moves up a letter. The NTFS volume is now F: and not G:,
  // which is why kNtfsDrive cannot be used here.
  EXPECT_EQ(m.drives, std::string("C=0x80#5;D=0x80#6;E=0x80#1") + (kNtfsDrive[0] ? ";F=0x80#3" : ""));
  EXPECT_NE(m.text.find("  partition 2 is passed over: it holds no FAT boot sector\n"), std::string::npos)
      << m.text;

  // Nothing but an NTFS boot sector's name: no drive, with the reason.
  ASSERT_TRUE(RunTool(
      "dd if=/dev/zero of=" + ShellQuote(image) +
      " bs=512 seek=26624 count=64 conv=notrunc status=none && printf '\\353\\122\\220NTFS    ' | dd of=" +
      ShellQuote(image) + " bs=1 seek=$((26624 * 512)) conv=notrunc status=none"));
  ASSERT_EQ(MapImage(image, nullptr, &m, &error), 1) << error;
  // Partition 3 gets no letter in either build now, so one expectation serves both.
  EXPECT_EQ(m.drives, "C=0x80#5;D=0x80#6;E=0x80#1");
#ifdef SENTRINE_NTFS
  EXPECT_NE(m.text.find("  partition 3 (NTFS) is passed over: the volume does not mount ("),
            std::string::npos)
      << m.text;
#endif
  // With the unreadable partition as the only one asked for, no drive is left and the call fails.
  EXPECT_EQ(MapImage(image + "#3", nullptr, &m, &error), 0);
  EXPECT_NE(error.find("has no FAT or NTFS partition to check"), std::string::npos) << error;

  // Slot 1's size made to reach past the disk's end: its note names it.
  ASSERT_TRUE(RunTool("printf '\\377\\377\\377\\177' | dd of=" + ShellQuote(image) +
                      " bs=1 seek=458 conv=notrunc status=none"));
  // The partition table starts at byte 446 and a slot keeps its sector count 12 bytes in, hence
  // the write at 458. Only the table entry changes; the volume's own contents stay as they were.
  ASSERT_EQ(MapImage(image, nullptr, &m, &error), 1) << error;
  EXPECT_EQ(m.drives, "C=0x80#5;D=0x80#6");
  // The inner find stops at the end of the heading and the outer one at the end of the next line,
  // so exactly the first two lines are compared.
  EXPECT_EQ(m.text.substr(0, m.text.find('\n', m.text.find('\n') + 1) + 1),
            "Disk image " + image +
                " (MBR):\n"
                "  partition 1 lies outside the disk or its extended partition and is left out\n")
      << m.text;
}

#ifdef SENTRINE_NTFS
// A Windows disk as it is made now: GPT with NTFS on basic data partitions;
// and an NTFS volume formatted over a whole image.
TEST(ImageMapping, NtfsOnGptAndOnAWholeImage) {
  BuiltMessages messages;
  ASSERT_TRUE(messages.usable());
  ScratchDir dir;
  const std::string gpt = dir.Native("gpt.img"), whole = dir.Native("whole.img");
  ASSERT_TRUE(MakePartitionedDisk(gpt, 20ull << 20,
                                  "label: gpt\n"
                                  "start=2048, size=8192, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                                  "start=10240, size=8192, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n") &&
              FormatNtfs(gpt, 2048, 8192) && FormatFat(gpt, 16, 10240, 8192, "-s 1"));
  ImageMapping m;
  std::string error;
  ASSERT_EQ(MapImage(gpt, nullptr, &m, &error), 1) << error;
  // Both partitions carry the same type GUID although one holds NTFS and the other FAT16, so the
  // kind shown has to come from the volume itself.
  EXPECT_EQ(m.drives, "C=0x80#1;D=0x80#2");
  EXPECT_EQ(m.text, "Disk image " + gpt + " (GPT):\n  C: partition 1, NTFS\n  D: partition 2, FAT16\n");

  // truncate makes an empty 4 MiB file, and -F makes mkntfs accept it although it is not a block
  // device.
  ASSERT_TRUE(RunTool("truncate -s 4M " + ShellQuote(whole) + " && mkntfs -q -F -Q -s 512 -p 0 -H 0 -S 0 " +
                      ShellQuote(whole)));
  ASSERT_EQ(MapImage(whole, nullptr, &m, &error), 1) << error;
  // Partition number 0 stands for the whole image when there is no partition table.
  EXPECT_EQ(m.drives, "C=0x80#0");
  EXPECT_EQ(m.text, "Disk image " + whole + " (no partition table):\n  C: partition 0, NTFS\n");
}
#endif

TEST(ImageMapping, GptDisksWholeVolumesAndContainers) {
  BuiltMessages messages;
  ASSERT_TRUE(messages.usable());
  ScratchDir dir;
  const std::string gpt = dir.Native("gpt.img"), whole = dir.Native("floppy.img"),
                    raw = dir.Native("raw.img");
  ASSERT_TRUE(MakePartitionedDisk(gpt, 20ull << 20,
                                  "label: gpt\n"
                                  "start=2048, size=4096, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n"
                                  "start=6144, size=16384, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n") &&
              FormatFat(gpt, 16, 6144, 16384, "-s 1"));
  ImageMapping m;
  std::string error;
  ASSERT_EQ(MapImage(gpt, nullptr, &m, &error), 1) << error;
  // Partition 1 has another type GUID and gets neither a letter nor a line in the text. The
  // partition that is mapped keeps its number from the table, 2, although it is the first drive.
  EXPECT_EQ(m.drives, "C=0x80#2");
  EXPECT_EQ(m.text, "Disk image " + gpt + " (GPT):\n  C: partition 2, FAT16\n");
  // The primary header damaged: the backup maps the same.
  ASSERT_TRUE(RunTool("printf X | dd of=" + ShellQuote(gpt) + " bs=1 seek=512 conv=notrunc status=none"));
  // The byte written at offset 512 is the first of the primary GPT header, which is in the disk's
  // second sector.
  ASSERT_EQ(MapImage(gpt, nullptr, &m, &error), 1) << error;
  EXPECT_EQ(m.drives, "C=0x80#2");
  EXPECT_NE(m.text.find("the primary GPT is damaged; the backup GPT is used"), std::string::npos) << m.text;

  // mkfs.fat counts in blocks of 1024 bytes, so 1440 makes a 1.44 MB floppy image.
  ASSERT_TRUE(RunTool("mkfs.fat -F 12 -C " + ShellQuote(whole) + " 1440"));
  ASSERT_EQ(MapImage(whole, nullptr, &m, &error), 1) << error;
  EXPECT_EQ(m.drives, "C=0x80#0");
  EXPECT_EQ(m.text, "Disk image " + whole + " (no partition table):\n  C: partition 0, FAT12\n");

  ASSERT_TRUE(
      RunTool("qemu-img convert -O qcow2 " + ShellQuote(gpt) + " " + ShellQuote(dir.Native("gpt.qcow2"))));
  // A container maps as its disk does, through its server; a build
  // without one refuses it.
  ContainerProblem problem;
  // Opened on a file that does not exist, only to learn from problem whether this build can serve
  // containers at all.
  ContainerDisk(dir.Native("none"), IMAGE_QCOW2, &problem);
  if (problem != kContainerNotBuilt) {
    ASSERT_EQ(MapImage(dir.Native("gpt.qcow2"), nullptr, &m, &error), 1) << error;
    EXPECT_EQ(m.drives, "C=0x80#2");
    // The container was converted after the primary GPT was damaged, so the note about the backup
    // appears here as well.
    EXPECT_EQ(m.text,
              "Disk image " + dir.Native("gpt.qcow2") +
                  " (GPT):\n  the primary GPT is damaged; the backup GPT is used\n  C: partition 2, FAT16\n");
  } else {
    EXPECT_EQ(MapImage(dir.Native("gpt.qcow2"), nullptr, &m, &error), 0);
    EXPECT_EQ(error,
              "sentrine: " + dir.Native("gpt.qcow2") +
                  " is a qcow2 image, which this program does not read; convert it to a raw image first "
                  "(qemu-img convert -O raw)\n");
  }
  dir.Write("raw.img", std::string(4096, '\0'));
  EXPECT_EQ(MapImage(raw, nullptr, &m, &error), 0);
  // The heading comes before the error line because MapImage had already read the image when it
  // found nothing to map.
  EXPECT_EQ(error, "Disk image " + raw + " (no partition table):\nsentrine: the disk image " + raw +
                       " has no FAT or NTFS partition to check\n");
  EXPECT_EQ(MapImage(dir.Native("missing.img"), nullptr, &m, &error), 0);
  // No absolute path could be formed for a missing file, so the message gives the name as it was
  // passed in.
  EXPECT_EQ(error, "sentrine: the disk image " + dir.Native("missing.img") + " cannot be found\n");
}

TEST(ImageMapping, EachImageHasADatabaseDirectoryOfItsOwn) {
  // The 45 characters end just after the '-' in front of the digest. The path's leading '/' is
  // gone, and the other slashes and the space have become '_'.
  EXPECT_EQ(ImageDatabaseDir("/var/lib/sentrine/", "/srv/vm/disk one.img").substr(0, 45),
            "/var/lib/sentrine/images/srv_vm_disk_one.img-");
  const std::string a = ImageDatabaseDir("/s/", "/a/b_c"), b = ImageDatabaseDir("/s/", "/a_b/c");
  EXPECT_EQ(a.size(), std::string("/s/images/a_b_c-0123456789abcdef/").size());
  // Both paths read as "a_b_c", and "/s/images/a_b_c-" is 16 characters long, so the two names
  // differ only in their digests.
  EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
  EXPECT_NE(a, b);
  // The same path has to give the same directory each time, or a later run would not find its
  // databases again.
  EXPECT_EQ(a, ImageDatabaseDir("/s/", "/a/b_c"));
  EXPECT_EQ(a.back(), '/');
  // A long path keeps its end, where the file's own name is.
  const std::string deep = ImageDatabaseDir("/s/", "/" + std::string(200, 'x') + "/machine.vhd");
  EXPECT_NE(deep.find("machine.vhd-"), std::string::npos);
  // The name part is held to 48 characters, so the result is 10 + 48 + 1 + 16 + 1 = 76 characters
  // however long the path is.
  EXPECT_LT(deep.size(), 100u);
}

TEST(ImageMapping, AnUnfinishedWriteIsUndoneBeforeTheMapReadsTheImage) {
  BuiltMessages messages;
  ASSERT_TRUE(messages.usable());
  ScratchDir dir;
  const std::string image = dir.Native("floppy.img"), journal = ImageJournalPath(image);
  ASSERT_TRUE(RunTool("mkfs.fat -F 12 -C " + ShellQuote(image) + " 1440"));
  // Read before the sector is wiped: it is both the content of the journal entry and what the
  // image must hold again afterwards.
  const std::string boot = dir.Read("floppy.img").substr(0, 512);
  // What a repair stopped after writing the boot sector leaves behind.
  struct stat st;
  ASSERT_EQ(stat(image.c_str(), &st), 0);
  // The header is made from the image's size and inode number. The dd below overwrites the sector
  // in place with conv=notrunc and changes neither, so the journal still belongs to the image.
  const std::string header = JournalHeader(uint64_t(st.st_size), uint64_t(st.st_ino), 5);
  dir.Write("floppy.img.undo", header + JournalEntryBytes(header, 0, boot));
  ASSERT_TRUE(
      RunTool("dd if=/dev/zero of=" + ShellQuote(image) + " bs=512 count=1 conv=notrunc status=none"));

  ImageMapping m;
  std::string error;
  ASSERT_EQ(MapImage(image, nullptr, &m, &error), 1) << error;
  // The line about the undone write comes ahead of the heading, and FAT12 is recognised again only
  // because the boot sector was put back before the image was opened.
  EXPECT_EQ(m.text, "sentrine: an unfinished write into " + image + " was undone (1 sectors put back from " +
                        journal + ")\nDisk image " + image +
                        " (no partition table):\n  C: partition 0, FAT12\n");
  EXPECT_EQ(dir.Read("floppy.img").substr(0, 512), boot);

  // An unfinished write that cannot be undone now, because a virtual
  // machine holds the image: the image is not read at all.
  dir.Write("floppy.img.undo", header + JournalEntryBytes(header, 0, boot));
  {
    const int fd = open(image.c_str(), O_RDONLY);
    // Zeroed, the structure covers the whole file from its start, and l_pid is 0 as open file
    // description locks require.
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    // Such a lock belongs to the open file and not to the process. An ordinary fcntl lock would
    // not conflict with MapImage here, because both run in the same process.
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    EXPECT_EQ(MapImage(image, nullptr, &m, &error), 0);
    EXPECT_EQ(error, "sentrine: " + image +
                         " holds an unfinished write that cannot be undone now: another program (a virtual "
                         "machine?) holds a lock on it\n");
    // Closing the only descriptor releases the lock, so the last part of the test can map the
    // image again.
    close(fd);
  }
  // More than the header's length means that the saved sector is still in the journal.
  EXPECT_TRUE(dir.Read("floppy.img.undo").size() > header.size()) << "the journal stays for later";

  // A journal that is no journal is left alone and named.
  dir.Write("floppy.img.undo", "my notes on this image\n");
  ASSERT_EQ(MapImage(image, nullptr, &m, &error), 1) << error;
  // A position of 0 means that the text begins with this note; the mapping itself succeeds all the
  // same.
  EXPECT_EQ(m.text.find("sentrine: " + journal + " is no undo journal of " + image), 0u) << m.text;
  EXPECT_EQ(dir.Read("floppy.img.undo"), "my notes on this image\n");
}
