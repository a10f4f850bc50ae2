/*
 * Runs W32FileReadOnly and W32File on real files in a fixture tree that C: leads to. Put, Get and
 * Has name files relative to that tree, while the objects use C: paths, so file contents are
 * checked apart from the object that wrote them. Open objects hold real share modes, so the order
 * of opens and closes decides whether a later open succeeds.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/win32_testing.h"

namespace {

using W32FileTest = Win32Scene;

TEST_F(W32FileTest, ReadsSizesAndSeeksAFile) {
  Put("DOS/FORMAT.COM", "0123456789");
  W32FileReadOnly f("C:\\DOS\\FORMAT.COM", -1);
  char text[260];
  f.FileName(text);
  EXPECT_STREQ("FORMAT.COM", text);
  f.PathName(text);
  EXPECT_STREQ("C:\\DOS\\FORMAT.COM", text);
  f.FileExtension(text);
  EXPECT_STREQ("COM", text);
  EXPECT_EQ(10u, f.Size());
  ASSERT_TRUE(f.OpenRead());
  unsigned char buf[16] = {0};
  EXPECT_EQ(4u, f.Read(buf, 4));
  EXPECT_EQ(0, std::memcmp(buf, "0123", 4));
  EXPECT_EQ(4u, f.Tell());
  // Position 10 equals the size and is still accepted, since SeekStart refuses only positions
  // greater than Size.
  EXPECT_EQ(1, f.SeekStart(10));
  EXPECT_TRUE(f.EndOfFile());
  EXPECT_EQ(0u, f.Read(buf, 4));
  EXPECT_EQ(0, f.SeekStart(11));  // beyond the size: refused, moved all the same
  EXPECT_EQ(11u, f.Tell());
  EXPECT_EQ(1, f.SeekStart(8));
  EXPECT_EQ(2u, f.Read(buf, 16));  // a short read at the end
  EXPECT_EQ(0u, f.Time());
  EXPECT_NE(0, f.Date());
  EXPECT_EQ(0u, f.Read(buf, 1));  // Date ends closed
}

TEST_F(W32FileTest, AGivenSizeNeverTouchesTheDiskAndAMissingFileIsAllOnes) {
  W32FileReadOnly given("C:\\NOWHERE\\X.EXE", 1234);
  EXPECT_EQ(1234u, given.Size());
  W32FileReadOnly missing("C:\\NOWHERE\\X.EXE", -1);
  // SizeByOpening leaves size alone when the open fails, so the -1 stays, read as unsigned.
  EXPECT_EQ(4294967295u, missing.Size());
  EXPECT_FALSE(missing.OpenRead());
  unsigned char b;
  EXPECT_EQ(0u, missing.Read(&b, 1));
  // The size is asked for at the first Size call, so a file put there after construction still
  // counts.
  W32FileReadOnly later("C:\\NOWHERE\\X.EXE", W32FileReadOnly::kSizeOnDemand);
  Put("NOWHERE/X.EXE", "abc");
  EXPECT_EQ(3u, later.Size());
}

TEST_F(W32FileTest, DevicesUnderAFileNameAreRefused) {
  // OpenRegular refuses whatever opens but is not FILE_TYPE_DISK, and a failed open ends the same
  // way.
  for (const char* name : {"NUL", "CON", "C:\\DOS\\NUL", "\\\\.\\PIPE\\nothing"}) {
    W32File f(name, -1);
    EXPECT_FALSE(f.OpenRead()) << name;
    EXPECT_FALSE(f.OpenWrite()) << name;
  }
}

TEST_F(W32FileTest, WritesChangesSizeRenamesAndDeletes) {
  Put("A.BIN", "aaaaaaaa");
  W32File f("C:\\A.BIN", -1);
  ASSERT_TRUE(f.OpenWrite());
  EXPECT_EQ(3u, f.Write(reinterpret_cast<unsigned char*>(const_cast<char*>("xyz")), 3));
  f.Close();
  EXPECT_EQ("xyzaaaaa", Get("A.BIN"));
  EXPECT_EQ(1, f.ChangeSize(5));
  // CutOpenTo stores the new length, so Size gives 5 and not the earlier 8.
  EXPECT_EQ(5u, f.Size());
  EXPECT_EQ("xyzaa", Get("A.BIN"));

  // A rename never replaces a file that is there, and the object keeps its
  // old name.
  Put("B.BIN", "b");
  EXPECT_EQ(0, f.Rename("C:\\B.BIN"));
  EXPECT_EQ(1, f.Rename("C:\\C.BIN"));
  char text[260];
  f.PathName(text);
  EXPECT_STREQ("C:\\A.BIN", text);
  EXPECT_EQ("xyzaa", Get("C.BIN"));
  EXPECT_FALSE(Has("A.BIN"));

  // The renamed file needs an object of its own, because f still names A.BIN.
  W32File c("C:\\C.BIN", -1);
  EXPECT_EQ(1, c.Delete());
  EXPECT_FALSE(Has("C.BIN"));
  EXPECT_EQ(0, c.Delete());
  // OpenWrite never creates a file.
  EXPECT_FALSE(c.OpenWrite());
  EXPECT_FALSE(Has("C.BIN"));
}

TEST_F(W32FileTest, ReadersShareTheFileWritersDoNot) {
  Put("S.BIN", "shared");
  W32File reader("C:\\S.BIN", -1);
  ASSERT_TRUE(reader.OpenRead());
  W32FileReadOnly second("C:\\S.BIN", -1);
  EXPECT_TRUE(second.OpenRead());
  W32File writer("C:\\S.BIN", -1);
  EXPECT_FALSE(writer.OpenWrite());  // others may read, not write
  // Both readers must close first: either one left open would still deny write access.
  reader.Close();
  second.Close();
  EXPECT_TRUE(writer.OpenWrite());
}

TEST_F(W32FileTest, AHeldFileIsOpenedOnceAndReadFromItsStart) {
  Put("H.BIN", "held");
  W32FileReadOnly f("C:\\H.BIN", -1);
  {
    FileHold hold(f);
    ASSERT_TRUE(f.OpenRead());
    unsigned char b[4];
    EXPECT_EQ(4u, f.Read(b, 4));
    f.Close();  // stays open while held
    ASSERT_TRUE(f.OpenRead());
    // Without a rewind on reopening, the kept handle would still stand at 4.
    EXPECT_EQ(0u, f.Tell());
    EXPECT_EQ(2u, f.Read(b, 2));
  }
  unsigned char b;
  EXPECT_EQ(0u, f.Read(&b, 1));  // the hold's end closed it
}

TEST_F(W32FileTest, FailedWritesAreReported) {
  Put("F.BIN", "0000");
  W32File f("C:\\F.BIN", -1);
  ASSERT_TRUE(f.OpenWrite());
  // Armed only after OpenWrite has succeeded, so the failure falls on the write itself.
  FaultFailNth(FAULT_WRITE, 1);
  EXPECT_EQ(0u, f.Write(reinterpret_cast<unsigned char*>(const_cast<char*>("1")), 1));
  f.Close();
  EXPECT_EQ("0000", Get("F.BIN"));
  FaultFailNth(FAULT_RENAME, 1);
  EXPECT_EQ(0, f.Rename("C:\\G.BIN"));
  EXPECT_TRUE(Has("F.BIN"));
}

}  // namespace
