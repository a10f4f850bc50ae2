/*
 * Exercises W32FileReadOnly and W32File on real files, from opening and seeking to renaming and
 * injected faults. The fixture maps C: to a scratch directory; a test prepares files there by host
 * name, works on them through DOS paths, and often checks the outcome on disk without going
 * through the object. Later tests cover holds, which keep one open handle across Close, and sizes
 * that are learned only when wanted.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "platform/fault_injection.h"
#include "platform/posix/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

// C: is the scratch directory, so tests speak DOS paths as the program does.
class FileTest : public ::testing::Test {
 protected:
  // Faults are reset both before and after a test, so that one armed but not used up does not
  // spill into the next.
  FileTest() : drives_("SENTRINE_DRIVES", ("C=" + dir_.path()).c_str()) { FaultReset(); }
  ~FileTest() override { FaultReset(); }
  // Must stay ahead of drives_: members are built in declaration order, and the mapping is made
  // from dir_.path(). Destruction runs the other way, so the directory outlives the mapping.
  ScratchDir dir_;
  ScopedEnv drives_;
};

unsigned long ReadAll(File& f, std::string* out) {
  // Smaller than the ten-byte file below, so reading it takes several calls: 7 bytes, then 3, then
  // 0, which ends the loop.
  unsigned char buf[7];
  unsigned long total = 0, got;
  while ((got = f.Read(buf, sizeof buf)) > 0) {
    out->append(reinterpret_cast<char*>(buf), got);
    total += got;
  }
  return total;
}

TEST_F(FileTest, ReadsThroughADosPathWithUnknownSize) {
  dir_.Write("DOS/FORMAT.COM", "0123456789");
  W32FileReadOnly f("C:\\DOS\\FORMAT.COM", -1);
  EXPECT_EQ(f.Size(), 10u);
  ASSERT_TRUE(f.OpenRead());
  std::string data;
  EXPECT_EQ(ReadAll(f, &data), 10u);
  EXPECT_EQ(data, "0123456789");
  EXPECT_EQ(f.Read(reinterpret_cast<unsigned char*>(&data[0]), 1), 0u);
  EXPECT_EQ(f.Time(), 0);
}

TEST_F(FileTest, ComponentsAreFoundWithoutRegardToCase) {
  dir_.Write("Usr/Bin/Tool.Exe", "x");
  W32FileReadOnly f("C:\\USR\\BIN\\TOOL.EXE", -1);
  EXPECT_EQ(f.Size(), 1u);
  EXPECT_TRUE(f.OpenRead());
}

TEST_F(FileTest, AMissingFileHasAllBitsSizeAndNeverOpens) {
  W32File f("C:\\NOPE.EXE", -1);
  EXPECT_EQ(f.Size(), 4294967295ul);
  EXPECT_EQ(f.OpenRead(), 0);
  EXPECT_EQ(f.OpenWrite(), 0);
  unsigned char b[4];
  EXPECT_EQ(f.Read(b, 4), 0u);
  EXPECT_EQ(access(dir_.Native("NOPE.EXE").c_str(), F_OK), -1) << "OpenWrite created the file";
}

TEST_F(FileTest, AGivenSizeIsAnsweredWithoutTouchingTheDisk) {
  W32FileReadOnly f("C:\\NOT\\THERE.COM", 1234);
  EXPECT_EQ(f.Size(), 1234u);
}

TEST_F(FileTest, SeekingAtAndBeyondTheEnd) {
  dir_.Write("A.BIN", "abcdef");
  W32FileReadOnly f("C:\\A.BIN", -1);
  ASSERT_TRUE(f.OpenRead());
  EXPECT_EQ(f.SeekStart(f.Size()), 1);
  EXPECT_TRUE(f.EndOfFile());
  // SeekStart stores the position before comparing it with the size, so 7 in a six-byte file
  // answers 0 and is still where Tell reports.
  EXPECT_EQ(f.SeekStart(f.Size() + 1), 0);
  EXPECT_EQ(f.Tell(), 7u) << "the position moves even when the answer is 0";
  EXPECT_EQ(f.SeekStart(2), 1);
  EXPECT_FALSE(f.EndOfFile());
  // From 2 on by 3 is 5, which leaves one of the six bytes for a read that asks for eight.
  EXPECT_EQ(f.SeekCurrent(3), 1);
  EXPECT_EQ(f.Tell(), 5u);
  unsigned char b[8];
  EXPECT_EQ(f.Read(b, 8), 1u);
  EXPECT_EQ(b[0], 'f');
}

// Reads and writes move the position of their own object only; opening
// again starts at 0.
TEST_F(FileTest, TransfersMoveThePositionOfTheirOwnObjectOnly) {
  dir_.Write("P.BIN", "0123456789");
  W32File a("C:\\P.BIN", -1);
  W32FileReadOnly b("C:\\P.BIN", -1);
  ASSERT_TRUE(a.OpenWrite());
  ASSERT_TRUE(b.OpenRead());
  unsigned char buf[4] = {0};
  EXPECT_EQ(b.Read(buf, 3), 3u);
  EXPECT_EQ(b.Tell(), 3u);
  EXPECT_EQ(a.Tell(), 0u);
  EXPECT_EQ(a.SeekStart(8), 1);
  unsigned char ab[] = {'A', 'B', 'C', 'D'};
  // Starting at 8, the four bytes replace '8' and '9' and add two more, which takes the file from
  // 10 bytes to 12.
  EXPECT_EQ(a.Write(ab, 4), 4u);  // extends the file past its end
  EXPECT_EQ(a.Tell(), 12u);
  EXPECT_EQ(b.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "3456");
  EXPECT_EQ(b.Tell(), 7u);
  // b noted an end of 10 when it opened, but that does not cap the read: offsets 7 to 10 give the
  // old '7' and then three bytes written through a.
  EXPECT_EQ(b.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "7ABC");
  a.Close();
  ASSERT_TRUE(b.OpenRead());
  EXPECT_EQ(b.Tell(), 0u);
  EXPECT_EQ(b.Read(buf, 2), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "01");
  EXPECT_EQ(dir_.Read("P.BIN"), "01234567ABCD");
}

TEST_F(FileTest, DateIsTheUtcDosDateAndLeavesTheFileClosed) {
  dir_.Write("D.EXE", "data");
  struct tm tm = {};
  tm.tm_year = 2021 - 1900;
  tm.tm_mon = 11;  // December
  tm.tm_mday = 31;
  tm.tm_hour = 23;  // late enough that a local-time conversion east of UTC changes the day
  tm.tm_min = 30;
  struct timespec times[2];
  // timegm takes the fields as UTC, so the expected date does not depend on the time zone of the
  // host.
  times[0].tv_sec = times[1].tv_sec = timegm(&tm);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.Native("D.EXE").c_str(), times, 0), 0);

  W32FileReadOnly f("C:\\D.EXE", -1);
  ASSERT_TRUE(f.OpenRead());
  // Years since 1980 sit from bit 9, the month from bit 5 and the day below: 20992 + 384 + 31 =
  // 21407.
  EXPECT_EQ(f.Date(), ((2021 - 1980) << 9) | (12 << 5) | 31);
  unsigned char b[4];
  EXPECT_EQ(f.Read(b, 4), 0u) << "Read after Date must fail until reopened";
  ASSERT_TRUE(f.OpenRead());
  EXPECT_EQ(f.Read(b, 4), 4u);
  // Closed, the file is opened for its date and closed again; a file that
  // does not open has none.
  f.Close();
  EXPECT_EQ(f.Date(), ((2021 - 1980) << 9) | (12 << 5) | 31);
  EXPECT_EQ(f.Read(b, 4), 0u);
  // The size is given, so the missing file first shows when Date tries to open it.
  W32FileReadOnly missing("C:\\NONE.EXE", 4);
  EXPECT_EQ(missing.Date(), 0);
}

TEST_F(FileTest, OpenReadRefusesFifosWithoutBlocking) {
  // No process opens the other end, so a plain blocking open for reading would hang here.
  // O_NONBLOCK lets the open return, and the check for a regular file then refuses the descriptor.
  ASSERT_EQ(mkfifo(dir_.Native("PIPE").c_str(), 0600), 0);
  W32File f("C:\\PIPE", -1);
  EXPECT_EQ(f.Size(), 4294967295ul);
  EXPECT_EQ(f.OpenRead(), 0);
  EXPECT_EQ(f.OpenWrite(), 0);
  W32File d("C:\\", -1);
  EXPECT_EQ(d.OpenRead(), 0) << "a directory is not a file";
}

TEST_F(FileTest, WriteChangeSizeAndReopen) {
  dir_.Write("W.COM", "0123456789");
  W32File f("C:\\W.COM", -1);
  ASSERT_TRUE(f.OpenWrite());
  ASSERT_EQ(f.SeekStart(3), 1);
  unsigned char patch[] = {'X', 'Y'};
  // Offsets 3 and 4 change, giving "012XY56789", which the cut to 7 shortens to "012XY56".
  EXPECT_EQ(f.Write(patch, 2), 2u);
  EXPECT_EQ(f.ChangeSize(7), 1);
  EXPECT_EQ(f.Size(), 7u);
  EXPECT_EQ(dir_.Read("W.COM"), "012XY56");
  unsigned char b[2];
  EXPECT_EQ(f.Read(b, 2), 0u) << "ChangeSize ends closed";
  // The file is closed at this point; ChangeSize opens it for writing itself, and can grow a file
  // as well as cut it.
  EXPECT_EQ(f.ChangeSize(12), 1);
  EXPECT_EQ(f.Size(), 12u);

  W32FileReadOnly ro("C:\\W.COM", -1);
  ASSERT_TRUE(ro.OpenRead());
  // The read-only class answers 0 to every call below, although the file is open and could be
  // written through a W32File.
  EXPECT_EQ(ro.Write(patch, 2), 0u);
  EXPECT_EQ(ro.ChangeSize(1), 0);
  EXPECT_EQ(ro.Delete(), 0);
  EXPECT_EQ(ro.Rename("C:\\Q"), 0);
  EXPECT_EQ(ro.OpenWrite(), 0);
}

TEST_F(FileTest, ChangeSizeOfAnUnopenableFileChangesNothing) {
  W32File f("C:\\MISSING", 5);
  // The open for writing fails before the size is touched, so the 5 given at construction stays.
  EXPECT_EQ(f.ChangeSize(0), 0);
  EXPECT_EQ(f.Size(), 5u);
}

TEST_F(FileTest, RenameKeepsTheOldNameAndNeverReplaces) {
  dir_.Write("OLD.EXE", "one");
  dir_.Write("TAKEN.EXE", "two");
  W32File f("C:\\OLD.EXE", -1);
  // Opened so that Rename starts with a live handle; it closes that handle first, even when the
  // move is then refused.
  ASSERT_TRUE(f.OpenRead());
  EXPECT_EQ(f.Rename("C:\\TAKEN.EXE"), 0);
  EXPECT_EQ(dir_.Read("TAKEN.EXE"), "two");
  EXPECT_EQ(f.Rename("C:\\NEW.EXE"), 1);
  char path[260];
  f.PathName(path);
  EXPECT_STREQ(path, "C:\\OLD.EXE");
  EXPECT_EQ(dir_.Read("NEW.EXE"), "one");
  EXPECT_EQ(access(dir_.Native("OLD.EXE").c_str(), F_OK), -1);
  EXPECT_EQ(f.OpenRead(), 0) << "the object still names the old file";
}

TEST_F(FileTest, Delete) {
  dir_.Write("GONE.COM", "x");
  // The lower-case name reaches GONE.COM through the case-insensitive lookup, and the open handle
  // is closed before the unlink.
  W32File f("C:\\gone.com", -1);
  ASSERT_TRUE(f.OpenRead());
  EXPECT_EQ(f.Delete(), 1);
  EXPECT_EQ(access(dir_.Native("GONE.COM").c_str(), F_OK), -1);
  EXPECT_EQ(f.Delete(), 0);
}

TEST_F(FileTest, InjectedWriteAndRenameFaults) {
  dir_.Write("F.BIN", "abc");
  W32File f("C:\\F.BIN", -1);
  ASSERT_TRUE(f.OpenWrite());
  unsigned char x[] = {'z'};
  // The second write from here fails. It returns before the position moves, so the third lands at
  // offset 1 and the file ends as "zzc".
  FaultFailNth(FAULT_WRITE, 2);
  EXPECT_EQ(f.Write(x, 1), 1u);
  EXPECT_EQ(f.Write(x, 1), 0u);
  EXPECT_EQ(f.Write(x, 1), 1u);
  FaultFailNth(FAULT_RENAME, 1);
  EXPECT_EQ(f.Rename("C:\\G.BIN"), 0);
  EXPECT_EQ(f.Rename("C:\\G.BIN"), 1);
  EXPECT_EQ(dir_.Read("G.BIN"), "zzc");
}

std::string ReadHere(File& f, unsigned long n) {
  std::string out(n, '\0');
  // Cut to what Read delivered, so a closed file and the end of the file both give "".
  out.resize(f.Read(reinterpret_cast<unsigned char*>(&out[0]), n));
  return out;
}

void Append(const std::string& native, const std::string& bytes) {
  // A descriptor of its own, so the object under test has no part in the growth and can learn of
  // it only by asking the system.
  int fd = open(native.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Readers of a held file share its first open: the file is read as it was
// when opened, even once its name is gone.
TEST_F(FileTest, AHeldFileIsOpenedOnceForEveryReader) {
  dir_.Write("H.EXE", "abcdef");
  W32File f("C:\\H.EXE", W32FileReadOnly::kSizeOnDemand);
  {
    FileHold hold(f);
    ASSERT_TRUE(f.OpenRead());
    EXPECT_EQ(ReadHere(f, 3), "abc");
    f.Close();
    // POSIX keeps the data of an unlinked file while a descriptor is open. The reads below
    // therefore succeed only if the held handle survived Close; a fresh open would fail.
    ASSERT_EQ(unlink(dir_.Native("H.EXE").c_str()), 0);
    ASSERT_TRUE(f.OpenRead()) << "a second open while held reuses the first";
    EXPECT_EQ(ReadHere(f, 6), "abcdef") << "back at the start";
    EXPECT_NE(f.Date(), 0);
    ASSERT_TRUE(f.OpenRead()) << "Date leaves a held file open";
    EXPECT_EQ(ReadHere(f, 2), "ab");
  }
  EXPECT_EQ(ReadHere(f, 2), "") << "releasing the hold closes the file";
  EXPECT_EQ(f.OpenRead(), 0);
}

TEST_F(FileTest, OpeningAHeldFileForWritingEndsTheHold) {
  dir_.Write("W.COM", "1234");
  W32File f("C:\\W.COM", -1);
  FileHold hold(f);
  ASSERT_TRUE(f.OpenRead());
  // OpenWrite drops the hold along with the read handle, which is why the Close below really
  // closes although hold is still in scope.
  ASSERT_TRUE(f.OpenWrite());
  unsigned char x = 'X';
  EXPECT_EQ(f.Write(&x, 1), 1u);
  f.Close();
  EXPECT_EQ(ReadHere(f, 4), "") << "Close closes again once the hold has ended";
  ASSERT_TRUE(f.OpenRead());
  EXPECT_EQ(ReadHere(f, 4), "X234");
}

// A size left to be learned is learned once: from the first open, or else
// from the name's status when it is first asked for.
TEST_F(FileTest, ASizeOnDemandIsLearnedWhenFirstWanted) {
  dir_.Write("A.DLL", "12345");
  dir_.Write("B.DLL", "12345");
  W32FileReadOnly asked("C:\\A.DLL", W32FileReadOnly::kSizeOnDemand);
  W32FileReadOnly opened("C:\\B.DLL", W32FileReadOnly::kSizeOnDemand);
  // Both files grow from 5 to 8 bytes after construction, so an object that had looked at once
  // would answer 5.
  Append(dir_.Native("A.DLL"), "678");
  Append(dir_.Native("B.DLL"), "678");
  EXPECT_EQ(asked.Size(), 8u);
  ASSERT_TRUE(opened.OpenRead());
  // The ninth byte shows that neither object asks again: one learned 8 from Size, the other from
  // its open.
  Append(dir_.Native("A.DLL"), "9");
  Append(dir_.Native("B.DLL"), "9");
  EXPECT_EQ(asked.Size(), 8u) << "kept once learned";
  EXPECT_EQ(opened.Size(), 8u) << "the size the open saw";

  W32FileReadOnly gone("C:\\GONE.DLL", W32FileReadOnly::kSizeOnDemand);
  EXPECT_EQ(gone.Size(), 0u) << "a file no longer there counts nothing";
  EXPECT_EQ(gone.OpenRead(), 0);
}

TEST_F(FileTest, ObjectsComeFromTheFarHeap) {
  // With a size of 0 given, the object needs no file at C:\X.
  File* f = new (MEMORY_FAR) W32File("C:\\X", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 0u);
  delete f;
}

}  // namespace
