/*
 * Checks how drive letters and DOS paths become host paths under different values of
 * SENTRINE_DRIVES. ScopedEnv sets the variable for a scope, and the code under test reads it anew
 * on each call, so one test can go through several mappings. Where the spelling of existing files
 * matters, they are made in a ScratchDir; many other cases rest on missing names being kept as
 * given.
 */
#include "platform/posix/dos_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(DosPath, DefaultMappingIsCOnTheRoot) {
  ScopedEnv drives("SENTRINE_DRIVES", nullptr);
  std::string n;
  ASSERT_TRUE(DosPathToNative("C:\\", &n));
  EXPECT_EQ(n, "/");
  // The host is expected to have /tmp and no /TMP, so the lower-case name is found by the search
  // that ignores case.
  ASSERT_TRUE(DosPathToNative("c:\\TMP", &n));
  EXPECT_EQ(n, "/tmp");
  EXPECT_FALSE(DosPathToNative("D:\\X", &n));
}

TEST(DosPath, MappedLettersAndHostPaths) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("C=/;d=" + dir.path() + "/;E=relative").c_str());
  std::string n;
  ASSERT_TRUE(DosPathToNative("D:\\NEW.DAT", &n));
  EXPECT_EQ(n, dir.path() + "/NEW.DAT") << "a missing name is kept as given";
  ASSERT_TRUE(DosPathToNative("D:", &n));
  EXPECT_EQ(n, dir.path());
  // The directory need not exist: components that are not found are appended as they are, and the
  // result stays relative to the working directory.
  ASSERT_TRUE(DosPathToNative("E:\\A\\B", &n));
  EXPECT_EQ(n, "relative/A/B");
  ASSERT_TRUE(DosPathToNative("/var/tmp/x", &n));
  EXPECT_EQ(n, "/var/tmp/x");
  ASSERT_TRUE(DosPathToNative("SUB\\FILE.TXT", &n));
  EXPECT_EQ(n, "SUB/FILE.TXT");
  EXPECT_FALSE(DosPathToNative("Z:\\X", &n));
  EXPECT_FALSE(DosPathToNative(nullptr, &n));
}

TEST(DosPath, ParentsNeverClimbAboveTheMappedDirectory) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("C=" + dir.path()).c_str());
  std::string n;
  const char* escapes[] = {"C:\\..\\..\\etc\\passwd", "C:..\\etc\\passwd", "C:/../etc/passwd",
                           "C:\\A\\..\\..\\..\\etc\\passwd", "C:\\.\\etc\\.\\passwd"};
  for (const char* p : escapes) {
    ASSERT_TRUE(DosPathToNative(p, &n));
    EXPECT_EQ(n, dir.path() + "/etc/passwd") << p;
  }
  // The doubled separator counts as one, and '..' removes B by name, though neither A nor B
  // exists.
  ASSERT_TRUE(DosPathToNative("C:\\A\\\\B\\..\\C", &n));
  EXPECT_EQ(n, dir.path() + "/A/C");
}

TEST(DosPath, ExactMatchFirstThenCaseFolded) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("C=" + dir.path()).c_str());
  dir.Write("Windows/System/KERNEL.dll", "k");
  dir.Write("Windows/system/exact.dll", "e");  // both spellings exist
  std::string n;
  ASSERT_TRUE(DosPathToNative("C:\\WINDOWS\\SYSTEM\\kernel.DLL", &n));
  EXPECT_EQ(n, dir.path() + "/Windows/System/KERNEL.dll");
  // The directory system exists as spelled and is taken, though System sorts first; only the file
  // name is then matched without case.
  ASSERT_TRUE(DosPathToNative("C:\\Windows\\system\\EXACT.DLL", &n));
  EXPECT_EQ(n, dir.path() + "/Windows/system/exact.dll");
  ASSERT_TRUE(DosPathToNative("C:\\WINDOWS\\NEW\\F.TXT", &n));
  EXPECT_EQ(n, dir.path() + "/Windows/NEW/F.TXT");
}

TEST(DosPath, TheEnvironmentIsReadOnEveryCall) {
  std::string dir;
  {
    ScopedEnv drives("SENTRINE_DRIVES", "K=/srv/k");
    ASSERT_TRUE(DriveDirectory('k', &dir));
    EXPECT_EQ(dir, "/srv/k");
  }
  {
    // Of these entries only K's counts; the others are empty, lack the '=' in second place or have
    // no value.
    ScopedEnv drives("SENTRINE_DRIVES", "K=/srv/other;;junk;=x;M=");
    ASSERT_TRUE(DriveDirectory('K', &dir));
    EXPECT_EQ(dir, "/srv/other");
    EXPECT_FALSE(DriveDirectory('M', &dir));
    EXPECT_FALSE(DriveDirectory('C', &dir));
  }
}

TEST(DosPath, ALetterOnAPartitionHasNoHostDirectory) {
  struct Case {
    const char* value;
    bool partition;
    unsigned disk, number;
  };
  const Case cases[] = {
      {"0x80#1", true, 0x80, 1}, {"0X81#12", true, 0x81, 12}, {"128#5", true, 128, 5},   {"0#0", true, 0, 0},
      {"0x100#1", false, 0, 0},  {"256#1", false, 0, 0},      {"0x80#", false, 0, 0},    {"#1", false, 0, 0},
      {"0x80#1x", false, 0, 0},  {"0x80#12345", false, 0, 0}, {"/srv/a#1", false, 0, 0},
  };
  for (const Case& c : cases) {
    ScopedEnv drives("SENTRINE_DRIVES", (std::string("D=/srv/d;C=") + c.value).c_str());
    // No case expects 99, so outputs left unwritten would show.
    unsigned disk = 99, number = 99;
    std::string dir, native;
    EXPECT_EQ(DrivePartition('c', &disk, &number), c.partition) << c.value;
    // A value that fails as a partition is taken as a directory name, existing or not, so 0x100#1
    // still gives a host path.
    EXPECT_EQ(DriveDirectory('C', &dir), !c.partition) << c.value;
    EXPECT_EQ(DosPathToNative("C:\\X.COM", &native), !c.partition) << c.value;
    if (c.partition) {
      EXPECT_EQ(disk, c.disk) << c.value;
      EXPECT_EQ(number, c.number) << c.value;
    }
    EXPECT_FALSE(DrivePartition('D', &disk, &number));
  }
}

}  // namespace
