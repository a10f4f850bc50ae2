// A disk image checked from outside: a create run and a verify run of an
// image that sfdisk, mkfs.fat and mtools made (syslinux's master boot
// record, an extended partition with two logical drives) find exactly what
// the same runs find on the tree copied out of the image with mcopy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "examples/sample/sample_tree.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_seen.h"
#include "support/byte_reader.h"
#include "tests/support/disk_tools.h"
#ifdef SENTRINE_NTFS
#include "tests/support/ntfs_writer.h"
#endif
#include "tests/support/scratch_dir.h"
#include "tests/term/program_run.h"

namespace {

// C: primary 1 (FAT16, active), D: logical drive 5 (FAT32, 512-byte
// clusters so that it counts as one), E: logical drive 6 (FAT12).
const char kScript[] =
    "label: dos\n"
    "start=2048, size=32768, type=6, bootable\n"
    "start=34816, type=f\n"
    "start=36864, size=98304, type=c\n"
    "start=137216, size=8192, type=1\n";
const uint64_t kFirst[] = {2048, 36864, 137216};
const char kLetters[] = "cde";

// The database with its file records in name order: the walk meets a
// directory's entries in the order its listing gives them, which on the
// host is the file system's own; everything else stays as it is. The
// authentication block's salt is random, so the block is left off.
std::string InNameOrder(const std::string& db) {
  const size_t directory = FINGER_MARK_SIZE + FINGER_ITEM_SIZE + 4;
  if (db.size() < directory + FINGER_ITEM_SIZE + 16 + FINGER_AUTH_SIZE) return "(too short)";
  const unsigned char* b = reinterpret_cast<const unsigned char*>(db.data());
  if (DecodeU32(b + directory) != FP_DIRECTORY) return "(no directory item)";
  const size_t files = DecodeU32(b + directory + FINGER_ITEM_SIZE + 4);
  if (files + FINGER_ITEM_SIZE > db.size() || DecodeU32(b + files) != FP_FILES) return "(no files section)";
  std::vector<std::string> records;
  size_t at = files + FINGER_ITEM_SIZE;
  while (at + FINGER_ITEM_SIZE <= db.size() && DecodeU32(b + at) == FP_FILE) {
    const size_t length = FINGER_ITEM_SIZE + DecodeU16(b + at + 4);
    records.push_back(db.substr(at, length));
    at += length;
  }
  std::sort(records.begin(), records.end());
  std::string out = db.substr(0, files + FINGER_ITEM_SIZE);
  for (const std::string& r : records) out += r;
  return out + db.substr(at, db.size() - FINGER_AUTH_SIZE - at);
}

class ImageRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteSample(dir_.path()), 1);
    image_ = dir_.Native("disk.img");
    dir_.Write("d/Program Files/Long Name App/App Main.exe", "MZ long-named program of drive D");
    dir_.Write("d/IO.SYS", "MZ a hidden and system program");
    dir_.Write("d/deep/er/and/deeper/still/DEEP.COM", "\xb4\x09\xcd\x21 deep");
    dir_.Write("e/UTIL/TINY.COM", "\xc3");
    ASSERT_TRUE(MakePartitionedDisk(image_, 80ull << 20, kScript));
    ASSERT_TRUE(FormatFat(image_, 16, kFirst[0], 32768, "-s 1"));
    ASSERT_TRUE(FormatFat(image_, 32, kFirst[1], 98304, "-s 1"));
    ASSERT_TRUE(FormatFat(image_, 12, kFirst[2], 8192));
    ASSERT_TRUE(RunTool("dd if=/usr/lib/syslinux/mbr/mbr.bin of=" + ShellQuote(image_) +
                        " bs=440 count=1 conv=notrunc status=none"));
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(RunTool("cd " + ShellQuote(dir_.Native(std::string(1, kLetters[i]))) + " && mcopy -s -m " +
                          Image(i) + " * ::/"));
    ASSERT_TRUE(RunTool("mattrib " + Image(1) + " +h +s ::/IO.SYS"));
    mkdir(dir_.Native("db").c_str(), 0700);
  }

  std::string Image(int i) const { return MtoolsImage(image_, kFirst[i]); }

  // The image's three partitions copied out with mcopy into out/c, out/d
  // and out/e.
  void CopyOut(const std::string& out) const {
    for (int i = 0; i < 3; ++i) {
      const std::string to = dir_.Native(out + "/" + std::string(1, kLetters[i]));
      ASSERT_TRUE(RunTool("mkdir -p " + ShellQuote(to) + " && mcopy -s -m -n " + Image(i) + " '::*' " +
                          ShellQuote(to + "/")));
    }
  }

  std::vector<std::string> HostEnv(const std::string& tree) const {
    return {"SENTRINE_DRIVES=C=" + dir_.Native(tree + "/c") + ";D=" + dir_.Native(tree + "/d") +
                ";E=" + dir_.Native(tree + "/e"),
            "SENTRINE_DISKS=0x80=" + image_, "SENTRINE_PATH=", "TZ=UTC"};
  }

  // Removes the program's record of the last series of database used, which
  // it keeps beside itself (a program run from its build).
  static void ForgetLastDatabase(const std::string& database) {
    char record[260];
    ASSERT_EQ(FingerSeenPath(database.c_str(), record), 1);
    const std::filesystem::path beside =
        std::filesystem::path(ProgramPath()).parent_path() / std::filesystem::path(record).filename();
    std::error_code ignored;
    std::filesystem::remove(beside, ignored);
  }

  // A run with the databases in db/, on the image (or another one) or on a
  // host tree.
  Finished Run(const std::vector<std::string>& args, const std::string& tree = "",
               const std::string& image = "") const {
    std::vector<std::string> all = {"/X=password1", "/SIGN=" + dir_.Native("db/FINGERP.SNF"),
                                    "/RD=" + dir_.Native("db/GENREP.SNR")};
    if (tree.empty()) all.insert(all.begin(), "--image=" + (image.empty() ? image_ : image));
    all.insert(all.end(), args.begin(), args.end());
    return RunWithoutTerminal(
        all, tree.empty() ? std::vector<std::string>{"SENTRINE_PATH=", "TZ=UTC"} : HostEnv(tree),
        dir_.path());
  }

  // The findings of a verify run's JSON lines, without the host's own
  // fields (the native paths, the database's name).
  std::multiset<std::string> Findings(const std::string& jsonl) const {
    std::multiset<std::string> out;
    size_t at = 0;
    const std::string text = dir_.Read(jsonl);
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      const size_t native = line.find("\"native_path\":");
      if (native != std::string::npos) line.erase(native, line.find(',', native) + 1 - native);
      for (const char* field : {"\"time\":", "\"database_native\":"}) {
        const size_t from = line.find(field);
        if (from != std::string::npos) line.erase(from, line.find(',', from) + 1 - from);
      }
      out.insert(line);
    }
    return out;
  }

  // Verify runs of the image with its own databases and with the host
  // tree's, and of the host's changed/ tree with its own: the findings are
  // the same. Answers them, one a line.
  std::string VerifyBothWays(const std::string& image_db, const std::string& image_repair,
                             const std::string& host_db, const std::string& host_repair) const {
    struct Verify {
      const char* tree;
      const std::string &db, &repair;
      const char* jsonl;
    };
    for (const Verify& v : {Verify{"", image_db, image_repair, "image.jsonl"},
                            Verify{"changed", host_db, host_repair, "host.jsonl"},
                            Verify{"", host_db, host_repair, "crossed.jsonl"}}) {
      dir_.Write("db/FINGERP.SNF", v.db);
      dir_.Write("db/GENREP.SNR", v.repair);
      // The pairs are put back in turn on purpose: the program's record of
      // the last database used here would take that for a rollback.
      ForgetLastDatabase(dir_.Native("db/FINGERP.SNF"));
      Finished verified = Run({"/JSON=" + dir_.Native(v.jsonl)}, v.tree);
      EXPECT_EQ(verified.code, 3) << v.jsonl << verified.out << verified.err;
    }
    EXPECT_EQ(Findings("crossed.jsonl"), Findings("image.jsonl"));
    const std::multiset<std::string> found = Findings("image.jsonl");
    EXPECT_EQ(found, Findings("host.jsonl"));
    std::string all;
    for (const std::string& f : found) all += f + "\n";
    return all;
  }

  ScratchDir dir_;
  std::string image_;
};

}  // namespace

TEST_F(ImageRunTest, CreateAndVerifyFindWhatTheSameTreeOnTheHostGives) {
  // Without strong digests: their attributes are the FAT entry's on the
  // image and the host's mode and owner on the copied-out tree, which the
  // byte-for-byte comparison of the two databases cannot share.
  Finished created = Run({"/CREATE", "/NOSTRONG"});
  ASSERT_EQ(created.code, 0) << created.out << created.err;
  EXPECT_EQ(created.out.find("Disk image " + image_ +
                             " (MBR):\n"
                             "  C: partition 1, FAT16\n"
                             "  D: partition 5, FAT32\n"
                             "  E: partition 6, FAT12\n"),
            0u)
      << created.out;
  const std::string image_db = dir_.Read("db/FINGERP.SNF"), image_repair = dir_.Read("db/GENREP.SNR");

  CopyOut("host");
  ASSERT_EQ(dir_.Read("host/d/IO.SYS"), "MZ a hidden and system program");
  ASSERT_TRUE(RunTool("rm " + ShellQuote(dir_.Native("db")) + "/*"));
  Finished host_created = Run({"/CREATE", "/NOSTRONG"}, "host");
  ASSERT_EQ(host_created.code, 0) << host_created.out << host_created.err;
  const std::string host_db = dir_.Read("db/FINGERP.SNF"), host_repair = dir_.Read("db/GENREP.SNR");
  EXPECT_EQ(InNameOrder(image_db), InNameOrder(host_db));
  EXPECT_NE(image_db.find("D:\\Program Files\\Long Name App\\App Main.exe"), std::string::npos);
  EXPECT_NE(image_db.find("D:\\IO.SYS"), std::string::npos);
  // The repair database is scrambled with a seed of its own run; the
  // verify runs below use each run's databases for the other as well.
  EXPECT_EQ(image_repair.size(), host_repair.size());

  // Files changed, added and deleted with mtools, and a new long-named
  // directory: both verify runs find the same.
  ASSERT_EQ(Infect(dir_.path()), 1);
  ASSERT_TRUE(RunTool("mcopy -o -m " + Image(0) + " " + ShellQuote(dir_.Native("c/DOS/HELLO.COM")) +
                      " ::/DOS/HELLO.COM"));
  ASSERT_TRUE(RunTool("mcopy -o -m " + Image(0) + " " + ShellQuote(dir_.Native("c/GAMES/QUIZ.EXE")) +
                      " ::/GAMES/QUIZ.EXE"));
  ASSERT_TRUE(RunTool("mdel " + Image(0) + " ::/TOOLS/OLDTOOL.COM"));
  ASSERT_TRUE(RunTool("mcopy -m " + Image(0) + " " + ShellQuote(dir_.Native("c/TOOLS/NEWTOOL.EXE")) +
                      " ::/TOOLS/NEWTOOL.EXE"));
  ASSERT_TRUE(RunTool("mmd " + Image(1) + " '::/New Folder'"));
  ASSERT_TRUE(RunTool("mcopy -m " + Image(1) + " " + ShellQuote(dir_.Native("c/TOOLS/NEWTOOL.EXE")) +
                      " '::/New Folder/Another New Tool.exe'"));
  ASSERT_TRUE(RunTool("mattrib " + Image(1) + " -h -s ::/IO.SYS"));
  ASSERT_TRUE(RunTool("mdel " + Image(1) + " ::/IO.SYS"));

  // Each tree verified with its own databases, and the image with the
  // host tree's.
  CopyOut("changed");
  const std::string all = VerifyBothWays(image_db, image_repair, host_db, host_repair);
  for (const char* expected :
       {"C:\\\\DOS\\\\HELLO.COM", "C:\\\\GAMES\\\\QUIZ.EXE", "C:\\\\TOOLS\\\\OLDTOOL.COM",
        "C:\\\\TOOLS\\\\NEWTOOL.EXE", "D:\\\\New Folder\\\\Another New Tool.exe", "D:\\\\IO.SYS"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

TEST_F(ImageRunTest, WithoutDatabaseSwitchesTheImageHasADirectoryOfItsOwn) {
  // A copy of the program and its message file, so that its directory (the
  // state directory of a program that is not installed) is this test's.
  const std::string bin = dir_.Native("bin"), built = ProgramPath();
  ASSERT_TRUE(RunTool("mkdir -p " + ShellQuote(bin) + " && cp " + ShellQuote(built) + " " +
                      ShellQuote(built.substr(0, built.rfind('/')) + "/MESSAGES.DRV") + " " +
                      ShellQuote(bin)));
  const std::vector<std::string> env = {"SENTRINE_PATH="};
  // Where the image's directory cannot be made (a file holds the place of
  // the images directory), the program says so and runs no check.
  dir_.Write("bin/images", "");
  Finished refused = RunWithoutTerminal({"--image=" + image_ + "#5", "/CREATE", "/X=password1"}, env,
                                        dir_.path(), bin + "/sentrine");
  EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
  const std::string not_made = "sentrine: the directory " + bin + "/images/";
  EXPECT_EQ(refused.err.substr(0, not_made.size()), not_made) << refused.err;
  EXPECT_EQ(refused.err.substr(refused.err.find('/', not_made.size())),
            "/ for the image's databases cannot be made\n")
      << refused.err;
  ASSERT_TRUE(std::filesystem::remove(dir_.Native("bin/images")));
  Finished created = RunWithoutTerminal({"--image=" + image_ + "#5", "/CREATE", "/X=password1"}, env,
                                        dir_.path(), bin + "/sentrine");
  ASSERT_EQ(created.code, 0) << created.out << created.err;
  const std::string line = "  databases in " + bin + "/images/";
  const size_t at = created.out.find(line);
  ASSERT_NE(at, std::string::npos) << created.out;
  const std::string db_dir = created.out.substr(at + 15, created.out.find('\n', at) - at - 15);
  EXPECT_NE(db_dir.find("_disk.img-"), std::string::npos) << db_dir;
  struct stat st;
  EXPECT_EQ(stat((db_dir + "FINGERP.SNF").c_str(), &st), 0) << db_dir;
  EXPECT_EQ(stat((db_dir + "GENREP.SNR").c_str(), &st), 0) << db_dir;
  // A verify run of the same image finds those databases and nothing else.
  Finished verified =
      RunWithoutTerminal({"--image=" + image_ + "#5", "/X=password1"}, env, dir_.path(), bin + "/sentrine");
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
  // Another image gets another directory.
  ASSERT_TRUE(
      RunTool("cp --sparse=always " + ShellQuote(image_) + " " + ShellQuote(dir_.Native("other.img"))));
  Finished other =
      RunWithoutTerminal({"--image=" + dir_.Native("other.img") + "#5", "/CREATE", "/X=password1"}, env,
                         dir_.path(), bin + "/sentrine");
  ASSERT_EQ(other.code, 0) << other.out << other.err;
  EXPECT_EQ(other.out.find(db_dir), std::string::npos) << other.out;
}

// The sectors come from the same image: the partition sector is its first,
// the boot sector of C: the first sector of the active partition.
TEST_F(ImageRunTest, PartitionAndBootSectorsAreTheImagesOwn) {
  ASSERT_EQ(Run({"/CREATE"}).code, 0);
  const std::string partition_sector = "\"text\":\"Drive 128, cylinder 0, head 0, sector 1\"";
  struct Change {
    uint64_t offset;  // a byte of boot code
    const char* where;
    const char* count;  // changed sectors found afterwards
    bool partition;
  };
  for (const Change& c : {Change{kFirst[0] * 512 + 0x100, "boot sector", "\"changed_sector\":1", false},
                          Change{0x80, "partition sector", "\"changed_sector\":2", true}}) {
    ASSERT_TRUE(RunTool("printf X | dd of=" + ShellQuote(image_) + " bs=1 seek=" + std::to_string(c.offset) +
                        " conv=notrunc status=none"));
    Finished verified = Run({"/JSON=" + dir_.Native("sectors.jsonl")});
    EXPECT_EQ(verified.code, 3) << c.where << verified.out << verified.err;
    const std::string found = dir_.Read("sectors.jsonl");
    EXPECT_NE(found.find(c.count), std::string::npos) << c.where << found;
    EXPECT_EQ(found.find(partition_sector) != std::string::npos, c.partition) << c.where << found;
  }
}

// With strong digests a file's attributes on the image are its FAT entry's:
// one made hidden with mtools, its content as it was, is a changed
// attribute, named with both values.
TEST_F(ImageRunTest, AHiddenAttributeSetOnTheImageIsFound) {
  ASSERT_EQ(Run({"/CREATE"}).code, 0);
  ASSERT_TRUE(RunTool("mattrib " + Image(0) + " +h ::/DOS/HELLO.COM"));
  Finished verified = Run({"/JSON=" + dir_.Native("attributes.jsonl")});
  EXPECT_EQ(verified.code, 3) << verified.out << verified.err;
  const std::string found = dir_.Read("attributes.jsonl");
  EXPECT_NE(found.find("\"group\":\"changed_attributes\""), std::string::npos) << found;
  EXPECT_NE(found.find("C:\\\\DOS\\\\HELLO.COM  (attributes: "), std::string::npos) << found;
  EXPECT_NE(found.find("\"changed_attributes\":1"), std::string::npos) << found;
}

#ifdef SENTRINE_NTFS
namespace {

// C: primary 1 NTFS (active, the sample tree with a few more files), D:
// logical drive 5 (FAT32), E: logical drive 6 (FAT12): a Windows NT disk
// with DOS partitions beside its system drive.
const char kNtfsScript[] =
    "label: dos\n"
    "start=2048, size=32768, type=7, bootable\n"
    "start=34816, type=f\n"
    "start=36864, size=98304, type=c\n"
    "start=137216, size=8192, type=1\n";

class NtfsImageRunTest : public ImageRunTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteSample(dir_.path()), 1);
    image_ = dir_.Native("disk.img");
    dir_.Write("c/Program Files/Long Name App/App Main.exe", "MZ long-named program of drive C");
    dir_.Write("c/IO.SYS", "MZ a hidden and system program");
    dir_.Write("c/deep/er/and/deeper/still/DEEP.COM", "\xb4\x09\xcd\x21 deep");
    dir_.Write("d/TOOLS/FAT.EXE", "MZ a program on the FAT32 drive");
    dir_.Write("e/UTIL/TINY.COM", "\xc3");
    ASSERT_TRUE(MakePartitionedDisk(image_, 80ull << 20, kNtfsScript));
    ASSERT_TRUE(FormatNtfs(image_, kFirst[0], 32768));
    ASSERT_TRUE(FormatFat(image_, 32, kFirst[1], 98304, "-s 1"));
    ASSERT_TRUE(FormatFat(image_, 12, kFirst[2], 8192));
    ASSERT_TRUE(RunTool("dd if=/usr/lib/syslinux/mbr/mbr.bin of=" + ShellQuote(image_) +
                        " bs=440 count=1 conv=notrunc status=none"));
    {
      NtfsWriter w(image_, kFirst[0], 32768);
      ASSERT_TRUE(w.ok() && w.CopyTreeIn(dir_.Native("c")) && w.AddAttributes("IO.SYS", 0x2 | 0x4) &&
                  w.AddStream("DOS/HELLO.COM", "Zone.Identifier", "MZ a stream, no file") && w.Close());
    }
    for (int i = 1; i < 3; ++i)
      ASSERT_TRUE(RunTool("cd " + ShellQuote(dir_.Native(std::string(1, kLetters[i]))) + " && mcopy -s -m " +
                          Image(i) + " * ::/"));
    mkdir(dir_.Native("db").c_str(), 0700);
  }

  // The tree of the image on the host: C: as it was written into the
  // volume, D: and E: copied out with mcopy.
  void HostTree(const std::string& out) const {
    ASSERT_TRUE(RunTool("mkdir -p " + ShellQuote(dir_.Native(out)) + " && cp -a " +
                        ShellQuote(dir_.Native("c")) + " " + ShellQuote(dir_.Native(out + "/c"))));
    for (int i = 1; i < 3; ++i) {
      const std::string to = dir_.Native(out + "/" + std::string(1, kLetters[i]));
      ASSERT_TRUE(RunTool("mkdir -p " + ShellQuote(to) + " && mcopy -s -m -n " + Image(i) + " '::*' " +
                          ShellQuote(to + "/")));
    }
  }
};

}  // namespace

TEST_F(NtfsImageRunTest, CreateAndVerifyFindWhatTheSameTreeOnTheHostGives) {
  Finished created = Run({"/CREATE", "/NOSTRONG"});
  ASSERT_EQ(created.code, 0) << created.out << created.err;
  EXPECT_EQ(created.out.find("Disk image " + image_ +
                             " (MBR):\n"
                             "  C: partition 1, NTFS\n"
                             "  D: partition 5, FAT32\n"
                             "  E: partition 6, FAT12\n"),
            0u)
      << created.out;
  const std::string image_db = dir_.Read("db/FINGERP.SNF"), image_repair = dir_.Read("db/GENREP.SNR");
  EXPECT_NE(image_db.find("C:\\Program Files\\Long Name App\\App Main.exe"), std::string::npos);
  EXPECT_NE(image_db.find("C:\\IO.SYS"), std::string::npos);
  EXPECT_EQ(image_db.find("$MFT"), std::string::npos);

  HostTree("host");
  ASSERT_TRUE(RunTool("rm " + ShellQuote(dir_.Native("db")) + "/*"));
  Finished host_created = Run({"/CREATE", "/NOSTRONG"}, "host");
  ASSERT_EQ(host_created.code, 0) << host_created.out << host_created.err;
  const std::string host_db = dir_.Read("db/FINGERP.SNF"), host_repair = dir_.Read("db/GENREP.SNR");
  EXPECT_EQ(InNameOrder(image_db), InNameOrder(host_db));
  EXPECT_EQ(image_repair.size(), host_repair.size());

  // The same changes to the volume and to the host's copy of C:.
  struct Change {
    const char* path;
    std::string bytes;  // empty: removed
  };
  const std::vector<Change> changes = {
      {"DOS/HELLO.COM", dir_.Read("c/DOS/HELLO.COM") + "\xeb\xfe appended"},
      {"GAMES/QUIZ.EXE", "MZ overwritten whole"},
      {"TOOLS/OLDTOOL.COM", ""},
      {"TOOLS/NEWTOOL.EXE", "MZ a new program nobody has checked yet"},
      {"New Folder/Another New Tool.exe", "MZ another new one"},
      {"IO.SYS", ""},
  };
  HostTree("changed");
  {
    NtfsWriter w(image_, kFirst[0], 32768);
    ASSERT_TRUE(w.ok());
    for (const Change& c : changes) {
      if (c.bytes.empty()) {
        ASSERT_TRUE(w.Remove(c.path)) << c.path;
        ASSERT_EQ(std::remove(dir_.Native(std::string("changed/c/") + c.path).c_str()), 0) << c.path;
        continue;
      }
      dir_.Write(std::string("changed/c/") + c.path, c.bytes);
      struct stat st;
      ASSERT_EQ(stat(dir_.Native(std::string("changed/c/") + c.path).c_str(), &st), 0);
      ASSERT_TRUE(w.Write(c.path, c.bytes, st.st_mtime)) << c.path;
    }
    ASSERT_TRUE(w.Close());
  }

  const std::string all = VerifyBothWays(image_db, image_repair, host_db, host_repair);
  for (const char* expected :
       {"C:\\\\DOS\\\\HELLO.COM", "C:\\\\GAMES\\\\QUIZ.EXE", "C:\\\\TOOLS\\\\OLDTOOL.COM",
        "C:\\\\TOOLS\\\\NEWTOOL.EXE", "C:\\\\New Folder\\\\Another New Tool.exe", "C:\\\\IO.SYS"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

// With strong digests a file's attributes on NTFS are its own: one made
// hidden, its content as it was, is a changed attribute.
TEST_F(NtfsImageRunTest, AHiddenAttributeSetOnTheVolumeIsFound) {
  ASSERT_EQ(Run({"/CREATE"}).code, 0);
  {
    NtfsWriter w(image_, kFirst[0], 32768);
    ASSERT_TRUE(w.ok() && w.AddAttributes("DOS/HELLO.COM", 0x2) && w.Close());
  }
  Finished verified = Run({"/JSON=" + dir_.Native("attributes.jsonl")});
  EXPECT_EQ(verified.code, 3) << verified.out << verified.err;
  const std::string found = dir_.Read("attributes.jsonl");
  EXPECT_NE(found.find("C:\\\\DOS\\\\HELLO.COM  (attributes: "), std::string::npos) << found;
  EXPECT_NE(found.find("\"changed_attributes\":1"), std::string::npos) << found;
}
#endif

// The same disk in every container qemu-img writes: each verify run finds
// exactly what the run on the raw image finds, files and sectors, and no
// qemu-nbd server outlives the runs.
TEST_F(ImageRunTest, EveryContainerOfTheDiskGivesTheRawImagesFindings) {
  const std::string original = dir_.Native("original.img");
  ASSERT_TRUE(RunTool("cp --sparse=always " + ShellQuote(image_) + " " + ShellQuote(original)));
  Finished created = Run({"/CREATE"});
  ASSERT_EQ(created.code, 0) << created.out << created.err;
  const std::string db = dir_.Read("db/FINGERP.SNF"), repair = dir_.Read("db/GENREP.SNR");
  // A create run on a container records what the raw image's records.
  ASSERT_TRUE(RunTool("qemu-img convert -O qcow2 " + ShellQuote(original) + " " +
                      ShellQuote(dir_.Native("original.qcow2"))));
  Finished unchanged = Run({}, "", dir_.Native("original.qcow2"));
  EXPECT_EQ(unchanged.code, 0) << unchanged.out << unchanged.err;

  ASSERT_EQ(Infect(dir_.path()), 1);
  ASSERT_TRUE(RunTool("mcopy -o -m " + Image(0) + " " + ShellQuote(dir_.Native("c/DOS/HELLO.COM")) +
                      " ::/DOS/HELLO.COM"));
  ASSERT_TRUE(RunTool("mdel " + Image(0) + " ::/TOOLS/OLDTOOL.COM"));
  ASSERT_TRUE(RunTool("mcopy -m " + Image(1) + " " + ShellQuote(dir_.Native("c/TOOLS/NEWTOOL.EXE")) +
                      " '::/Program Files/New Tool.exe'"));
  ASSERT_TRUE(RunTool("printf X | dd of=" + ShellQuote(image_) +
                      " bs=1 seek=" + std::to_string(kFirst[0] * 512 + 0x100) + " conv=notrunc status=none"));
  const Finished raw = Run({"/JSON=" + dir_.Native("raw.jsonl")});
  ASSERT_EQ(raw.code, 3) << raw.out << raw.err;
  const std::multiset<std::string> expected = Findings("raw.jsonl");
  ASSERT_NE(dir_.Read("raw.jsonl").find("\"changed_sector\":1"), std::string::npos);

  struct Container {
    const char* format;
    const char* options;
  };
  for (const Container& c : {Container{"qcow2", ""}, Container{"vmdk", ""}, Container{"vhdx", ""},
                             Container{"vpc", "-o subformat=dynamic,force_size=on"}, Container{"vdi", ""}}) {
    SCOPED_TRACE(c.format);
    const std::string image = dir_.Native(std::string("disk.") + c.format);
    ASSERT_TRUE(RunTool(std::string("qemu-img convert -O ") + c.format + " " + c.options + " " +
                        ShellQuote(image_) + " " + ShellQuote(image)));
    dir_.Write("db/FINGERP.SNF", db);
    dir_.Write("db/GENREP.SNR", repair);
    const std::string jsonl = std::string(c.format) + ".jsonl";
    const Finished verified = Run({"/JSON=" + dir_.Native(jsonl)}, "", image);
    EXPECT_EQ(verified.code, 3) << verified.out << verified.err;
    EXPECT_EQ(verified.out.find("Disk image " + image + " (MBR):\n  C: partition 1, FAT16\n"), 0u)
        << verified.out;
    EXPECT_EQ(Findings(jsonl), expected);
    EXPECT_EQ(QemuNbdServersOf(image), 0) << "ended with the run";
  }
}

// What keeps a container from being read is named: a missing qemu-nbd (with
// its package), and a virtual machine running from the image.
TEST_F(ImageRunTest, AContainerThatCannotBeReadIsRefusedWithItsReason) {
  const std::string image = dir_.Native("disk.qcow2");
  ASSERT_TRUE(RunTool("qemu-img convert -O qcow2 " + ShellQuote(image_) + " " + ShellQuote(image)));
  mkdir(dir_.Native("empty-bin").c_str(), 0700);
  const Finished no_server =
      RunWithoutTerminal({"--image=" + image, "/X=password1"},
                         {"PATH=" + dir_.Native("empty-bin"), "SENTRINE_PATH="}, dir_.path());
  EXPECT_EQ(no_server.code, 1);
  EXPECT_NE(no_server.err.find("sentrine: " + image +
                               " is a qcow2 image, which is read through qemu-nbd: install the package "
                               "qemu-utils"),
            std::string::npos)
      << no_server.err;

  // A run that ends in an error once its servers run (no databases to
  // verify with) leaves none of them behind.
  const Finished no_database = Run({}, "", image);
  EXPECT_NE(no_database.code, 0) << no_database.out << no_database.err;
  EXPECT_NE(no_database.out.find("C: partition 1, FAT16"), std::string::npos) << no_database.out;
  EXPECT_EQ(QemuNbdServersOf(image), 0);

  // A differencing VHD, which qemu would read without its parent.
  const std::string vhd = dir_.Native("disk.vhd"), differencing = dir_.Native("differencing.vhd");
  ASSERT_TRUE(RunTool("qemu-img convert -O vpc -o subformat=dynamic,force_size=on " + ShellQuote(image_) +
                      " " + ShellQuote(vhd)));
  ASSERT_TRUE(MakeDifferencingVhd(vhd, differencing));
  const Finished no_parent = Run({}, "", differencing);
  EXPECT_EQ(no_parent.code, 1);
  EXPECT_NE(no_parent.err.find("sentrine: " + differencing +
                               " is a differencing VHD image, whose parent image this program does not read"),
            std::string::npos)
      << no_parent.err;

  // A backing image named as options for qemu: no server is asked.
  const std::string foreign = dir_.Native("foreign.qcow2");
  ASSERT_TRUE(RunTool("qemu-img create -q -u -f qcow2 -b 'json:{\"driver\":\"null-co\"}' -F raw " +
                      ShellQuote(foreign) + " 80M"));
  const Finished foreign_backing = Run({}, "", foreign);
  EXPECT_EQ(foreign_backing.code, 1);
  EXPECT_NE(foreign_backing.err.find("sentrine: " + foreign +
                                     " names a backing image that is no file of this machine"),
            std::string::npos)
      << foreign_backing.err;

  // A virtual machine's qemu holding the image for writing.
  const std::string socket = dir_.Native("vm.sock"), pid_file = dir_.Native("vm.pid");
  ASSERT_TRUE(RunTool("qemu-nbd --fork --pid-file=" + ShellQuote(pid_file) + " -k " + ShellQuote(socket) +
                      " -f qcow2 " + ShellQuote(image)));
  const Finished in_use = Run({}, "", image);
  RunTool("kill $(cat " + ShellQuote(pid_file) + ")");
  EXPECT_EQ(in_use.code, 1);
  EXPECT_NE(
      in_use.err.find("sentrine: " + image + " is in use by another program (a running virtual machine?)"),
      std::string::npos)
      << in_use.err;
  EXPECT_TRUE(QemuNbdServersEnd(image));
}
