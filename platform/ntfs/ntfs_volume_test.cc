// NTFS volumes that mkntfs made and libntfs-3g filled (tests/support/
// ntfs_writer.h), read through our own device: the listings show what a
// Win32 listing of the volume shows, reads give the files' bytes, and
// damaged volumes are refused or passed over without a crash.
#include "platform/ntfs/ntfs_volume.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/block_window.h"
#include "platform/image/memory_source.h"
#include "platform/ntfs/ntfs_library.h"
#include "platform/posix/image_file.h"
#include "tests/support/disk_tools.h"
#include "tests/support/ntfs_writer.h"
#include "tests/support/scratch_dir.h"

namespace {

// Both count 512-byte sectors: the partition starts 1 MiB into the disk and is 4 MiB long. The
// partition table text in MakeNtfsDisk and the dd commands in SetUpTestSuite spell the same two
// numbers out as literals, so all of them must change together.
const uint64_t kFirst = 2048, kSectors = 8192;
// 2021-06-15 12:34:56 UTC: DOS date (41 << 9) | (6 << 5) | 15, time
// (12 << 11) | (34 << 5) | 28.
const long long kStamp = 1623760496;
// The year counts from 1980, so 2021 gives 41, and seconds are kept in steps of two, so 56 gives
// 28.
const uint16_t kDate = (41 << 9) | (6 << 5) | 15, kTime = (12 << 11) | (34 << 5) | 28;

// Bytes that can be computed again for comparison, told apart by i. Without the k / 509 term they
// would repeat every 256 bytes, and a block read from the wrong place could pass for the right
// one. With i = 1, byte 0 is 7, byte 1 is 138 and byte 509 is 127.
std::string Pattern(unsigned i, size_t size) {
  std::string s(size, '\0');
  for (size_t k = 0; k < size; ++k) s[k] = char((k * 131 + i * 7 + k / 509) & 0xFF);
  return s;
}

// A disk image with one NTFS partition at kFirst.
bool MakeNtfsDisk(const std::string& image) {
  // The image is 12,288 sectors (6 MiB), which leaves 2,048 sectors behind the partition.
  // Formatting runs only once the partition table has been written.
  return MakePartitionedDisk(image, (kFirst + kSectors + 2048) * 512,
                             "label: dos\nstart=2048, size=8192, type=7\n") &&
         FormatNtfs(image, kFirst, kSectors);
}

// The partition of image as a byte source, as an image drive reads it.
struct Partition {
  // When the image does not open, both pointers stay null, so a test has to check window before it
  // dereferences it.
  explicit Partition(const std::string& image) {
    ImageContainer container;
    disk = OpenImageDisk(image, &container);
    if (disk) window.reset(new BlockWindow(*disk, kFirst * 512, kSectors * 512));
  }
  // The order of the two members matters: they are destroyed last to first, so the window goes
  // before the disk it was built on.
  std::unique_ptr<ImageDisk> disk;
  std::unique_ptr<BlockWindow> window;
};

// The map sorts by name, which lets tests compare whole listings whatever order the index gave. Of
// two entries with the same name the later one stays. Indexing the result with a name that is
// absent adds an empty FatEntry, so presence is tested with count.
std::map<std::string, FatEntry> ByName(const FatListing& listing) {
  std::map<std::string, FatEntry> out;
  for (const FatEntry& e : listing.entries) out[e.name] = e;
  return out;
}

// Reads the file from start to end in pieces of at most chunk bytes. A failure comes back as a
// text in parentheses, so that a plain comparison with the expected bytes fails and shows the
// cause. chunk must be above 0, since a read of 0 bytes looks like the end of the file.
std::string ReadAll(const NtfsVolume& volume, const FatEntry& entry, size_t chunk) {
  std::unique_ptr<ImageVolumeFile> file = volume.OpenFile(entry);
  if (!file) return "(no file)";
  std::string out;
  std::vector<char> buf(chunk);
  for (;;) {
    // The next offset is what has been collected so far, so a read shorter than chunk leaves no
    // gap.
    const int64_t got = file->Read(out.size(), buf.data(), buf.size());
    if (got < 0) return "(read failed)";
    if (got == 0) return out;
    out.append(buf.data(), static_cast<size_t>(got));
  }
}

// One disk image serves all tests of this fixture, since making it runs several external tools.
// The tests only read it, each through a volume of its own; tests that damage a volume make their
// own image in their own scratch directory.
class NtfsVolumeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    image_ = dir_->Native("disk.img");
    ok_ = MakeNtfsDisk(image_);
    if (!ok_) return;
    NtfsWriter w(image_, kFirst, kSectors);
    // The order counts: a file must be written before its attributes, alias, stream or reparse
    // point can be set. Packed gets 0x800, the compressed attribute, before PACKED.EXE is written
    // into it, because NTFS hands that attribute on to files created inside. Close comes last, so
    // that the writer is done with the image before dd copies from it.
    ok_ = w.ok() && w.Write("Program Files/Long Name App/App Main.exe", Pattern(1, 300000), kStamp) &&
          w.Write("IO.SYS", "MZ hidden and system", kStamp) && w.AddAttributes("IO.SYS", 0x2 | 0x4) &&
          w.Write("READONLY.COM", "\xc3", kStamp) && w.AddAttributes("READONLY.COM", 0x1) &&
          w.Write("Aliased Program.exe", "MZ aliased", kStamp) &&
          w.SetDosName("Aliased Program.exe", "ALIASE~1.EXE") && w.Write("TINY.COM", "\xc3", kStamp) &&
          w.AddStream("TINY.COM", "Zone.Identifier", "hidden stream") && w.Write("EMPTY.BIN", "", kStamp) &&
          w.Write(
              "\xc3\x9c"
              "berblick.exe",
              "MZ umlaut", kStamp) &&
          w.Write("bad:name.exe", "MZ colon", kStamp) && w.Mkdir("Junction") &&
          w.MakeReparsePoint("Junction") && w.Write("linked.exe", "MZ link", kStamp) &&
          w.MakeReparsePoint("linked.exe") && w.Write("PREALLOC.BIN", "HEAD", kStamp) &&
          w.Write("SPARSE.BIN", "HEAD", kStamp) && w.Mkdir("Packed") && w.AddAttributes("Packed", 0x800) &&
          w.Write("Packed/PACKED.EXE", Pattern(9, 200000), kStamp) && w.Close();
    // Space allocated past the written bytes (initialized size 4), and a
    // sparse file with a hole of a MiB: both read as zeros there.
    const std::string part = dir_->Native("part.ntfs");
    // ntfsfallocate works on a bare volume, so the partition is copied out, changed and copied
    // back. conv=notrunc keeps dd from cutting off the sectors behind the partition. The files end
    // up 100,000 and 1,048,576 + 8,192 = 1,056,768 bytes long, the sizes
    // ReadsGiveTheFilesOwnDataOnly expects.
    ok_ = ok_ &&
          RunTool("dd if=" + ShellQuote(image_) + " of=" + ShellQuote(part) +
                  " bs=512 skip=2048 count=8192 status=none") &&
          RunTool("ntfsfallocate -l 100000 " + ShellQuote(part) + " PREALLOC.BIN") &&
          RunTool("ntfsfallocate -o 1048576 -l 8192 " + ShellQuote(part) + " SPARSE.BIN") &&
          RunTool("dd if=" + ShellQuote(part) + " of=" + ShellQuote(image_) +
                  " bs=512 seek=2048 conv=notrunc status=none");
  }
  // The pointer is cleared because the suite can be set up again in the same process when the
  // tests are repeated.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A fatal failure here keeps the test body from running, so no test works on an image that is
  // half made.
  void SetUp() override { ASSERT_TRUE(ok_); }

  static ScratchDir* dir_;
  static std::string image_;
  static bool ok_;
};

ScratchDir* NtfsVolumeTest::dir_ = nullptr;
std::string NtfsVolumeTest::image_;
bool NtfsVolumeTest::ok_ = false;

TEST_F(NtfsVolumeTest, TheRootListsWhatAWin32ListingShows) {
  Partition p(image_);
  ASSERT_TRUE(p.window);
  // The volume keeps a reference to the window, so p is declared first and thereby destroyed last.
  NtfsVolume volume(*p.window);
  ASSERT_TRUE(volume.valid()) << volume.reason();
  EXPECT_EQ(volume.WriteRefusal(), kVolumeWritable);
  FatListing root;
  ASSERT_EQ(volume.List("\\", &root), 1);
  std::map<std::string, FatEntry> by_name = ByName(root);
  // No metafiles, no aliases, no streams, no junction; the reparse-point
  // file and the name a DOS path cannot hold are passed over by name.
  std::vector<std::string> names;
  // The names come out in byte order, upper case before lower: "PREALLOC.BIN" stands before
  // "Packed" because 'R' is less than 'a', and the name that begins with 0xC3 is last.
  for (const auto& e : by_name) names.push_back(e.first);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Aliased Program.exe", "EMPTY.BIN", "IO.SYS", "PREALLOC.BIN", "Packed",
                                      "Program Files", "READONLY.COM", "SPARSE.BIN", "TINY.COM",
                                      "\xc3\x9c"
                                      "berblick.exe"}));
  // Junction is in neither list: ListRecord drops a reparse-point directory without a note, but
  // reports a reparse-point file as kFatReadFailed. The colon of "bad:name.exe" is shown as '?'.
  std::map<std::string, FatProblem> skipped;
  for (const FatSkipped& s : root.skipped) skipped[s.name] = s.problem;
  EXPECT_EQ(skipped, (std::map<std::string, FatProblem>{{"bad?name.exe", kFatNameControlBytes},
                                                        {"linked.exe", kFatReadFailed}}));

  // An entry without a separate alias repeats its long name as short_name, as IO.SYS and even
  // "Program Files" do here.
  struct Case {
    const char* name;
    uint8_t attributes;
    uint32_t size;
    const char* short_name;
  };
  for (const Case& c :
       {Case{"IO.SYS", kFatArchive | kFatHidden | kFatSystem, 20, "IO.SYS"},
        Case{"READONLY.COM", kFatArchive | kFatReadOnly, 1, "READONLY.COM"},
        Case{"Aliased Program.exe", kFatArchive, 10, "ALIASE~1.EXE"},
        Case{"TINY.COM", kFatArchive, 1, "TINY.COM"}, Case{"EMPTY.BIN", kFatArchive, 0, "EMPTY.BIN"},
        Case{"Program Files", kFatDirectory | kFatArchive, 0, "Program Files"}}) {
    const FatEntry& e = by_name[c.name];
    EXPECT_EQ(e.attributes, c.attributes) << c.name;
    EXPECT_EQ(e.size, c.size) << c.name;
    EXPECT_EQ(e.short_name, c.short_name) << c.name;
    // kStamp was given to the files written, not to the directories made on the way, so only files
    // have a known date.
    if (!e.IsDirectory()) {
      EXPECT_EQ(e.date, kDate) << c.name;
      EXPECT_EQ(e.time, kTime) << c.name;
    }
  }
}

TEST_F(NtfsVolumeTest, PathsLookUpWithoutRegardToCaseAndByAlias) {
  Partition p(image_);
  NtfsVolume volume(*p.window);
  ASSERT_TRUE(volume.valid());
  FatEntry e;
  // No directory has been listed yet, so DirectoryRecord finds each record on the path by going
  // back to the root and listing each parent in turn. Later look-ups can take the directories that
  // List has remembered.
  ASSERT_EQ(volume.Lookup("\\program files\\LONG NAME APP\\app main.EXE", &e), 1);
  EXPECT_EQ(e.name, "App Main.exe");
  EXPECT_EQ(e.size, 300000u);
  ASSERT_EQ(volume.Lookup("\\ALIASE~1.EXE", &e), 1);
  EXPECT_EQ(e.name, "Aliased Program.exe");
  // Lookup searches the same listing a caller would see, so what the listing leaves out cannot be
  // reached by name either.
  EXPECT_EQ(volume.Lookup("\\$MFT", &e), 0);
  EXPECT_EQ(volume.Lookup("\\Junction", &e), 0);
  FatListing listing;
  // A path that ends in a file cannot be listed, because DirectoryRecord accepts directory entries
  // only.
  EXPECT_EQ(volume.List("\\Program Files\\Long Name App\\App Main.exe", &listing), 0);
  EXPECT_EQ(volume.List("\\Program Files\\..\\Program Files\\Long Name App", &listing), 1);
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "App Main.exe");
  EXPECT_EQ(volume.List("\\Nowhere", &listing), 0);
}

TEST_F(NtfsVolumeTest, ReadsGiveTheFilesOwnDataOnly) {
  Partition p(image_);
  NtfsVolume volume(*p.window);
  ASSERT_TRUE(volume.valid());
  struct Case {
    const char* path;
    std::string bytes;
  };
  // The cases take different ways through the reading code: runs of clusters, data small enough
  // for the file's record, no data at all, bytes past the initialized size, a hole, and a
  // compressed file read through the library.
  for (const Case& c :
       {Case{"\\Program Files\\Long Name App\\App Main.exe", Pattern(1, 300000)}, Case{"\\TINY.COM", "\xc3"},
        Case{"\\EMPTY.BIN", ""}, Case{"\\PREALLOC.BIN", "HEAD" + std::string(100000 - 4, '\0')},
        Case{"\\SPARSE.BIN", "HEAD" + std::string(1056768 - 4, '\0')},
        Case{"\\Packed\\PACKED.EXE", Pattern(9, 200000)}}) {
    FatEntry e;
    ASSERT_EQ(volume.Lookup(c.path, &e), 1) << c.path;
    // The first pass opens the file from the note that Lookup's listing left. OpenFile takes that
    // note away, so the second pass has the library describe the file again. 1,000 is no divisor
    // of a cluster size, so its reads also cross cluster borders.
    for (size_t chunk : {size_t(1000), size_t(65536)})
      EXPECT_EQ(ReadAll(volume, e, chunk), c.bytes) << c.path;
  }
  FatEntry dir;
  ASSERT_EQ(volume.Lookup("\\Program Files", &dir), 1);
  EXPECT_FALSE(volume.OpenFile(dir));
}

// The reading threads take turns at the library: each gets its own file's
// bytes.
TEST_F(NtfsVolumeTest, ThreadsReadTheirOwnFilesAtOnce) {
  Partition p(image_);
  NtfsVolume volume(*p.window);
  ASSERT_TRUE(volume.valid());
  FatEntry big, io;
  ASSERT_EQ(volume.Lookup("\\Program Files\\Long Name App\\App Main.exe", &big), 1);
  ASSERT_EQ(volume.Lookup("\\IO.SYS", &io), 1);
  // Sized before the threads start and never resized after, so each thread can write its own
  // element without a lock.
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  // Even threads read IO.SYS, odd ones the large file. Only one opening of each file can use the
  // listing's note; the others describe the file under the library's lock, while the reads
  // themselves need no lock. i is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = ReadAll(volume, i % 2 ? big : io, 4096); });
  // Joining comes before the results are compared, and before the volume that the threads refer to
  // is destroyed.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], i % 2 ? Pattern(1, 300000) : "MZ hidden and system") << i;
}

// The partition of image copied out into a file, changed by change
// (through libntfs-3g on that file), and copied back.
bool ChangePartition(const ScratchDir& dir, const std::string& image,
                     bool (*change)(const std::string& file)) {
  const std::string part = dir.Native("part.ntfs");
  // The steps stop at the first failure, so the image stays as it was unless change succeeded.
  // part is a bare volume without a partition table, which is what ntfs_mount expects.
  return RunTool("dd if=" + ShellQuote(image) + " of=" + ShellQuote(part) + " bs=512 skip=" +
                 std::to_string(kFirst) + " count=" + std::to_string(kSectors) + " status=none") &&
         change(part) &&
         RunTool("dd if=" + ShellQuote(part) + " of=" + ShellQuote(image) +
                 " bs=512 seek=" + std::to_string(kFirst) + " conv=notrunc status=none");
}

// A "BAAD" page at the start of $LogFile: a journal that cannot be read.
bool BadJournal(const std::string& file) {
  // The library is used only to find where the journal's first cluster lies. The bytes are
  // overwritten with dd after the unmount, when the library no longer has the file open.
  ntfs_volume* vol = ntfs_mount(file.c_str(), NTFS_MNT_RDONLY);
  if (!vol) return false;
  int64_t at = -1;
  if (ntfs_inode* ni = ntfs_inode_open(vol, FILE_LogFile)) {
    if (ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0)) {
      // A freshly opened attribute need not have its runs in memory, so they are mapped before rl
      // is read. If any step fails, at stays -1 and the function reports failure.
      if (ntfs_attr_map_whole_runlist(na) == 0 && na->rl && na->rl[0].lcn >= 0)
        at = na->rl[0].lcn * vol->cluster_size;
      ntfs_attr_close(na);
    }
    ntfs_inode_close(ni);
  }
  ntfs_umount(vol, FALSE);
  return at > 0 && RunTool("printf BAAD | dd of=" + ShellQuote(file) + " bs=1 seek=" + std::to_string(at) +
                           " conv=notrunc status=none");
}

// Mounted for writing this time. The flag is added to those already set, and the unmount must
// succeed too for the change to count. CheckWritable looks at the journal before this flag, so the
// journal has to stay clean for kVolumeDirty to show.
bool DirtyFlag(const std::string& file) {
  ntfs_volume* vol = ntfs_mount(file.c_str(), NTFS_MNT_NONE);
  if (!vol) return false;
  const bool set = ntfs_volume_write_flags(vol, static_cast<le16>(vol->flags | VOLUME_IS_DIRTY)) == 0;
  return ntfs_umount(vol, FALSE) == 0 && set;
}

// Reporting success without a change makes ChangePartition copy the volume out and back as it is.
bool Hibernated(const std::string&) { return true; }  // made by the writer below

// Volumes that read but must not be written: a hibernated Windows leaves
// hiberfil.sys starting "hibr", a journal may hold changes not applied or
// be unreadable, the dirty flag may be set. Each says why.
TEST(NtfsVolume, VolumesThatMustNotBeWrittenReadAndSayWhy) {
  struct Case {
    const char* what;
    bool (*change)(const std::string& file);
    bool hiberfile;
    ImageVolumeRefusal refusal;
  };
  // CheckWritable stops at the first reason it finds, in the order of these cases, so each volume
  // is given just one.
  for (const Case& c : {Case{"hibernated", Hibernated, true, kVolumeHibernated},
                        Case{"unreadable journal", BadJournal, false, kVolumeUncleanJournal},
                        Case{"dirty flag", DirtyFlag, false, kVolumeDirty}}) {
    ScratchDir dir;
    const std::string image = dir.Native("disk.img");
    ASSERT_TRUE(MakeNtfsDisk(image)) << c.what;
    {
      NtfsWriter w(image, kFirst, kSectors);
      ASSERT_TRUE(w.ok() && w.Write("A.COM", "\xc3") &&
                  (!c.hiberfile || w.Write("hiberfil.sys", "hibr" + std::string(8192, '\0'))) && w.Close())
          << c.what;
    }
    ASSERT_TRUE(ChangePartition(dir, image, c.change)) << c.what;
    Partition p(image);
    NtfsVolume volume(*p.window);
    // A refusal to write leaves status() alone: the volume still opens, lists and looks up files.
    ASSERT_TRUE(volume.valid()) << c.what << ": " << volume.reason();
    EXPECT_EQ(volume.WriteRefusal(), c.refusal) << c.what;
    FatEntry e;
    EXPECT_EQ(volume.Lookup("\\A.COM", &e), 1) << c.what;
  }
}

// Damage made at test time: each volume is refused with a reason, or reads
// with the damaged part passed over; nothing crashes (the sanitizer build
// runs these too) or reads outside the partition.
TEST(NtfsVolume, DamagedVolumesAreRefusedOrPassedOverWithoutACrash) {
  ScratchDir dir;
  const std::string image = dir.Native("disk.img");
  ASSERT_TRUE(MakeNtfsDisk(image));
  {
    NtfsWriter w(image, kFirst, kSectors);
    ASSERT_TRUE(w.ok());
    // Forty names are more than a 1,024-byte record can hold, so the entries of D spill into INDX
    // blocks, which the last damage case needs.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(w.Write("D/F" + std::to_string(i) + ".EXE", Pattern(i, 5000)));
    ASSERT_TRUE(w.Close());
  }
  std::string clean;
  {
    Partition p(image);
    clean.resize(kSectors * 512);
    ASSERT_TRUE(p.window->ReadAt(0, &clean[0], clean.size()));
  }
  // Where the boot sector says the $MFT is.
  const uint64_t cluster = uint64_t(static_cast<unsigned char>(clean[0x0D])) * 512;
  uint64_t mft_lcn = 0;
  // The cluster number is stored with its low byte first, so the loop goes from the last byte to
  // the first. Bytes 04 00 00 00 00 00 00 00 give 4, which at 4,096 bytes a cluster puts the $MFT
  // at byte 16,384.
  for (int i = 7; i >= 0; --i) mft_lcn = mft_lcn << 8 | static_cast<unsigned char>(clean[0x30 + i]);
  const uint64_t mft = mft_lcn * cluster;
  struct Damage {
    const char* what;
    uint64_t offset;
    std::string bytes;
    size_t keep;  // bytes of the partition left (0 all)
  };
  // MFT records are 1,024 bytes here and the root directory is record 5, hence mft + 5 * 1024.
  // Strings that contain zero bytes are given with their length, or they would end at the first
  // one. The last case has no bytes of its own; the loop below recognizes it by its text, so the
  // two must match.
  const std::vector<Damage> damages = {
      {"$MFT cut off", 0, "", static_cast<size_t>(mft + 2048)},
      {"the $MFT's own record zeroed", mft, std::string(1024, '\0'), 0},
      {"$MFT's data runlist garbled", mft + 0x140, std::string(64, '\x7f'), 0},
      {"the root's record garbled", mft + 5 * 1024 + 0x38, std::string(400, '\x55'), 0},
      {"the MFT location past the end", 0x30, std::string("\xff\xff\xff\x00\x00\x00\x00\x00", 8), 0},
      {"the cluster size impossible", 0x0D, std::string("\x03", 1), 0},
      {"every index block garbled", 0, "", 0},
  };
  for (const Damage& d : damages) {
    std::string bytes = clean;
    if (d.keep) bytes.resize(d.keep);
    // The cut comes first, so a patch that would reach past what is left is skipped instead of
    // making the volume longer.
    if (!d.bytes.empty() && d.offset + d.bytes.size() <= bytes.size())
      bytes.replace(d.offset, d.bytes.size(), d.bytes);
    // Every seventh byte from 0x40 on is changed, which leaves the signature and the last two
    // bytes of each sector alone: the steps go from 505 to 512 and miss 510 and 511. NTFS checks
    // those two bytes, so the block still passes that check and the garbled entries get parsed.
    if (std::string(d.what) == "every index block garbled")
      for (size_t at = 0; (at = bytes.find("INDX", at)) != std::string::npos; at += 4)
        for (size_t k = 0x40; k < 0x300 && at + k < bytes.size(); k += 7) bytes[at + k] = char(k * 13);
    MemorySource source(bytes);
    NtfsVolume volume(source);
    if (!volume.valid()) {
      EXPECT_FALSE(volume.reason().empty()) << d.what;
      continue;
    }
    FatListing listing;
    // A listing or a read may fail here without failing the test, so their results are dropped.
    // What counts is that each call returns.
    if (volume.List("\\", &listing))
      for (const FatEntry& e : listing.entries) {
        FatListing inner;
        if (e.IsDirectory()) volume.List(("\\" + e.name).c_str(), &inner);
        for (const FatEntry& f : inner.entries) ReadAll(volume, f, 4096);
      }
  }
}

}  // namespace

namespace {

// The byte offset of the MFT record that names file (UTF-16 in its
// $FILE_NAME), or npos.
size_t RecordNaming(const std::string& volume, const std::string& file) {
  // Turns an ASCII name into UTF-16 by putting a zero byte after each character. The first match
  // is taken, so the name must occur in its MFT record before it occurs in any directory index.
  // Rounding down to 1,024 gives the record's start: a match at 16,640 gives 16,384.
  std::string utf16;
  for (char c : file) utf16 += std::string(1, c) + '\0';
  const size_t at = volume.find(utf16);
  return at == std::string::npos ? at : at / 1024 * 1024;
}

// The offset of the record's first attribute of type, or npos.
size_t AttributeOf(const std::string& volume, size_t record, uint32_t type) {
  auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(volume[at]) |
                                 static_cast<unsigned char>(volume[at + 1]) << 8);
  };
  // The record holds the offset of its first attribute at 0x14, and each attribute holds its own
  // length at 4, which leads to the next. The low 16 bits of type and length are enough inside a
  // 1,024-byte record.
  size_t at = record + u16(record + 0x14);
  while (at + 0x18 < record + 1024) {
    const uint32_t length = u16(at + 4);
    if (u16(at) == type) return at;
    // 0xFFFF is the low half of the marker that ends the attributes. A length of 0 would keep the
    // loop on the same spot forever.
    if (u16(at) == 0xFFFF || length == 0) break;
    at += length;
  }
  return std::string::npos;
}

// The offset of the mapping pairs of the record's non-resident $DATA.
size_t DataRunsOf(const std::string& volume, size_t record) {
  const size_t data = AttributeOf(volume, record, 0x80);
  // Byte 8 tells whether the data lies outside the record. A file small enough to be kept inside
  // has no mapping pairs to change.
  if (data == std::string::npos || !volume[data + 8]) return std::string::npos;
  return data + (static_cast<unsigned char>(volume[data + 0x20]) |
                 static_cast<unsigned char>(volume[data + 0x21]) << 8);
}

}  // namespace

// A file whose runs leave the volume, or do not cover its size, is passed
// over and listed as such: its reads never leave the partition.
TEST(NtfsVolume, AFileWhoseRunsLeaveTheVolumeDoesNotOpen) {
  ScratchDir dir;
  const std::string image = dir.Native("disk.img");
  ASSERT_TRUE(MakeNtfsDisk(image));
  {
    NtfsWriter w(image, kFirst, kSectors);
    ASSERT_TRUE(w.ok() && w.Write("VICTIM.EXE", Pattern(7, 20000)) &&
                w.Write("FINE.EXE", Pattern(8, 20000)) && w.Close());
  }
  std::string clean(kSectors * 512, '\0');
  {
    Partition p(image);
    ASSERT_TRUE(p.window->ReadAt(0, &clean[0], clean.size()));
  }
  const size_t record = RecordNaming(clean, "VICTIM.EXE");
  ASSERT_NE(record, std::string::npos);
  const size_t runs = DataRunsOf(clean, record);
  ASSERT_NE(runs, std::string::npos);
  struct Case {
    const char* what;
    std::string pairs;
  };
  for (const Case& c : {Case{"a run far past the end", std::string("\x41\x05\xff\xff\xff\x3f\x00", 7)},
                        Case{"a run that ends past the end", std::string("\x21\x05\xff\x07\x00", 5)},
                        Case{"too short for the size", std::string("\x11\x01\x10\x00", 4)}}) {
    std::string bytes = clean;
    // The replacement has the length of what it replaces, so every other offset in the volume
    // stays valid.
    bytes.replace(runs, c.pairs.size(), c.pairs);
    MemorySource source(bytes);
    NtfsVolume volume(source);
    ASSERT_TRUE(volume.valid()) << c.what << volume.reason();
    FatListing root;
    ASSERT_EQ(volume.List("\\", &root), 1) << c.what;
    std::map<std::string, FatEntry> by_name = ByName(root);
    EXPECT_EQ(by_name.count("VICTIM.EXE"), 0u) << c.what;
    // Checked fatally, because the next lines index the first element.
    ASSERT_EQ(root.skipped.size(), 1u) << c.what;
    EXPECT_EQ(root.skipped[0].name, "VICTIM.EXE");
    // Whether the library turns the runs down or CheckedRuns does, Describe gives null, and
    // ListRecord reports that as this problem.
    EXPECT_EQ(root.skipped[0].problem, kFatChainPastVolume);
    EXPECT_EQ(ReadAll(volume, by_name["FINE.EXE"], 4096), Pattern(8, 20000)) << c.what;
  }
}

// A directory that holds a link to its parent: the link is passed over as
// a loop, never followed.
TEST(NtfsVolume, ADirectoryLinkBackUpThePathIsALoop) {
  ScratchDir dir;
  const std::string image = dir.Native("disk.img");
  ASSERT_TRUE(MakeNtfsDisk(image));
  {
    NtfsWriter w(image, kFirst, kSectors);
    // UP is a second name of A, from inside B; SIDE is a second name of B, from inside A.
    ASSERT_TRUE(w.ok() && w.Write("A/B/FILE.COM", "\xc3") && w.Link("A", "A/B/UP") &&
                w.Link("A/B", "A/SIDE") && w.Close());
  }
  Partition p(image);
  NtfsVolume volume(*p.window);
  ASSERT_TRUE(volume.valid()) << volume.reason();
  FatListing b;
  ASSERT_EQ(volume.List("\\A\\B", &b), 1);
  ASSERT_EQ(b.entries.size(), 1u);
  EXPECT_EQ(b.entries[0].name, "FILE.COM");
  std::map<std::string, FatProblem> skipped;
  for (const FatSkipped& s : b.skipped) skipped[s.name] = s.problem;
  // The place of \A\B holds the records of the root, A and B. UP carries A's record, so ListAt
  // moves it to the skipped names.
  EXPECT_EQ(skipped, (std::map<std::string, FatProblem>{{"UP", kFatDirectoryLoop}}));
  // A second name of a directory elsewhere is no loop.
  FatListing a;
  ASSERT_EQ(volume.List("\\A", &a), 1);
  // Here the path holds only the root and A, and SIDE carries B's record, so it stays an entry.
  EXPECT_EQ(ByName(a).count("SIDE"), 1u);
  EXPECT_TRUE(a.skipped.empty());
}

// Attribute flags a hostile volume sets beyond the known ones: the known
// bits are taken, the rest left alone.
TEST(NtfsVolume, UnknownAttributeBitsAreLeftAlone) {
  ScratchDir dir;
  const std::string image = dir.Native("disk.img");
  ASSERT_TRUE(MakeNtfsDisk(image));
  {
    NtfsWriter w(image, kFirst, kSectors);
    ASSERT_TRUE(w.ok() && w.Write("ODD.EXE", "MZ odd") && w.Close());
  }
  std::string bytes(kSectors * 512, '\0');
  {
    Partition p(image);
    ASSERT_TRUE(p.window->ReadAt(0, &bytes[0], bytes.size()));
  }
  const size_t record = RecordNaming(bytes, "ODD.EXE");
  ASSERT_NE(record, std::string::npos);
  const size_t info = AttributeOf(bytes, record, 0x10);  // $STANDARD_INFORMATION, resident
  ASSERT_NE(info, std::string::npos);
  // A resident attribute keeps the offset of its value at 0x14; the file attributes are at 0x20 in
  // that value.
  const size_t value = info + (static_cast<unsigned char>(bytes[info + 0x14]) |
                               static_cast<unsigned char>(bytes[info + 0x15]) << 8);
  // The low byte 0x27 is 0x01 + 0x02 + 0x04 + 0x20: read-only, hidden, system and archive. The
  // reparse-point bit, 0x400, must stay clear, or the file would be passed over instead of listed.
  bytes.replace(value + 0x20, 4, std::string("\x27\x00\x06\xa4", 4));  // file attributes 0xA4060027
  MemorySource source(bytes);
  NtfsVolume volume(source);
  ASSERT_TRUE(volume.valid()) << volume.reason();
  FatListing root;
  ASSERT_EQ(volume.List("\\", &root), 1);
  std::map<std::string, FatEntry> by_name = ByName(root);
  ASSERT_EQ(by_name.count("ODD.EXE"), 1u);
  EXPECT_EQ(by_name["ODD.EXE"].attributes, kFatReadOnly | kFatHidden | kFatSystem | kFatArchive);
  EXPECT_EQ(ReadAll(volume, by_name["ODD.EXE"], 4096), "MZ odd");
}
