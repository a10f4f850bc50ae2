/*
 * Checks how W32Directory lists a host directory under DOS paths, using a scratch directory that
 * serves as drive C: and its DOS subdirectory as drive D:. Most tests write host files, open a
 * pattern such as C:\*.* and turn the whole listing into a map that is compared with the expected
 * one, so the order of entries does not matter. The rest drive First, End, Next and the Current
 * calls by hand to pin down what happens at the end of a listing, on a second pass or when one is
 * left unfinished.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/posix/dos_path.h"
#include "platform/posix/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

class DirectoryTest : public ::testing::Test {
 protected:
  // The initializer reads dir_.path(), so dir_ must stay declared before drives_: members are
  // constructed in declaration order. D: lies inside C:, which makes one host file reachable as
  // both C:\DOS\X and D:\X.
  DirectoryTest() : drives_("SENTRINE_DRIVES", ("C=" + dir_.path() + ";D=" + dir_.path() + "/DOS").c_str()) {}
  ScratchDir dir_;
  ScopedEnv drives_;
};

// Entry path -> 'f' + size, or 'd' + the child pattern; an entry no path
// can name: its host path -> "u".
std::map<std::string, std::string> List(W32Directory& d) {
  std::map<std::string, std::string> seen;
  for (d.First(); !d.End(); d.Next()) {
    char path[260];
    // Unnamed entries are sorted out first because both CurrentFile and CurrentDirectory are null
    // for them; they are recorded under their host path instead.
    if (d.CurrentIs() == DIRECTORY_UNNAMED) {
      char native[1024];
      d.CurrentUnnamed(native, sizeof native);
      EXPECT_EQ(d.CurrentFile(), nullptr);
      EXPECT_EQ(d.CurrentDirectory(), nullptr);
      seen[native] = "u";
      continue;
    }
    if (d.CurrentIs() == 0) {
      File* f = d.CurrentFile();
      EXPECT_NE(f, nullptr);
      EXPECT_EQ(d.CurrentDirectory(), nullptr);
      if (!f) continue;
      f->PathName(path);
      // A map would silently swallow a repeated path, so duplicates are caught before the
      // insertion.
      EXPECT_EQ(seen.count(path), 0u) << "listed twice: " << path;
      seen[path] = "f" + std::to_string(f->Size());
    } else {
      Directory* sub = d.CurrentDirectory();
      EXPECT_NE(sub, nullptr);
      EXPECT_EQ(d.CurrentFile(), nullptr);
      if (!sub) continue;
      sub->Name(path);
      seen[path] = "d";
    }
  }
  return seen;
}

// Upper-case letters sort before lower-case ones in ASCII, so TWIN.COM comes before Twin.com,
// which comes before twin.com; SUB beats sub in the same way. The losers are still reported, as
// unnamed entries. The host file system must be case-sensitive, or the three writes would land in
// one file.
TEST_F(DirectoryTest, OfNamesThatDifferOnlyInCaseTheFirstInByteOrderIsListed) {
  dir_.Write("twin.com", "lower");
  dir_.Write("TWIN.COM", "upper");
  dir_.Write("Twin.com", "mixed");
  dir_.Write("sub/A.EXE", "a");
  dir_.Write("SUB/B.EXE", "b");
  dir_.Write("OTHER.COM", "o");
  W32Directory root("C:\\*.*");
  EXPECT_EQ(List(root), (std::map<std::string, std::string>{{"C:\\TWIN.COM", "f5"},
                                                            {"C:\\OTHER.COM", "f1"},
                                                            {"C:\\SUB", "d"},
                                                            {dir_.path() + "/twin.com", "u"},
                                                            {dir_.path() + "/Twin.com", "u"},
                                                            {dir_.path() + "/sub", "u"}}));
  // A mask sees the same: the twin it matches is passed over too.
  W32Directory masked("C:\\T*.COM");
  EXPECT_EQ(List(masked),
            (std::map<std::string, std::string>{
                {"C:\\TWIN.COM", "f5"}, {dir_.path() + "/twin.com", "u"}, {dir_.path() + "/Twin.com", "u"}}));
  // A DOS path in another case leads to the one listed.
  std::string native;
  // Look-up has to pick the same twin as the listing, or a listed path would open a different
  // file.
  ASSERT_TRUE(DosPathToNative("C:\\Twin.Com", &native));
  EXPECT_EQ(native, dir_.path() + "/TWIN.COM");
}

// Name drops the last component together with its backslash, and a pattern without a backslash
// comes back whole. Nothing is written to the scratch directory here, so the names depend on the
// pattern text alone.
TEST_F(DirectoryTest, NamesOfPatterns) {
  char out[260];
  W32Directory root("C:\\*.*");
  root.Name(out);
  EXPECT_STREQ(out, "C:");
  W32Directory dos("C:\\DOS\\*.*");
  dos.Name(out);
  EXPECT_STREQ(out, "C:\\DOS");
  W32Directory bare("NOSLASH");
  bare.Name(out);
  EXPECT_STREQ(out, "NOSLASH");
}

TEST_F(DirectoryTest, ListsFilesAndDirectoriesWithListingSizes) {
  dir_.Write("FOO.COM", "12345");
  // A leading dot does not hide a file, and an empty one is listed with size 0.
  dir_.Write(".HIDDEN", "");
  dir_.Write("DOS/SUB/X.EXE", "x");
  W32Directory root("C:\\*.*");
  EXPECT_EQ(List(root), (std::map<std::string, std::string>{
                            {"C:\\FOO.COM", "f5"}, {"C:\\.HIDDEN", "f0"}, {"C:\\DOS", "d"}}));

  W32Directory dos("C:\\DOS\\*.*");
  dos.First();
  ASSERT_FALSE(dos.End());
  ASSERT_EQ(dos.CurrentIs(), 1);
  // The child is itself a listing with its own pattern, so List can run it from First to End while
  // dos stays on the SUB entry.
  W32Directory* sub = static_cast<W32Directory*>(dos.CurrentDirectory());
  char name[260];
  sub->Name(name);
  EXPECT_STREQ(name, "C:\\DOS\\SUB");
  EXPECT_EQ(List(*sub), (std::map<std::string, std::string>{{"C:\\DOS\\SUB\\X.EXE", "f1"}}));
  // SUB is the only entry, so one step reaches the end, where CurrentDirectory must give null
  // rather than the last child.
  dos.Next();
  EXPECT_TRUE(dos.End());
  EXPECT_EQ(dos.CurrentDirectory(), nullptr);
}

TEST_F(DirectoryTest, ADriveRootOfItsOwn) {
  dir_.Write("DOS/EDIT.COM", "ab");
  W32Directory d("D:\\*.*");
  EXPECT_EQ(List(d), (std::map<std::string, std::string>{{"D:\\EDIT.COM", "f2"}}));
}

TEST_F(DirectoryTest, TheSizeComesFromTheListingNotFromOpening) {
  dir_.Write("LOCKED.EXE", "123");
  // Mode 0 makes opening fail for an ordinary user, while reading the size needs only search
  // permission on the directory. A size of 3 therefore shows that the file need not be readable.
  ASSERT_EQ(chmod(dir_.Native("LOCKED.EXE").c_str(), 0), 0);
  W32Directory d("C:\\*.*");
  d.First();
  ASSERT_FALSE(d.End());
  ASSERT_NE(d.CurrentFile(), nullptr);
  EXPECT_EQ(d.CurrentFile()->Size(), 3u);
}

// Entries that are passed over leave no trace in the map, not even a "u": the FIFO, the link to a
// directory and the dangling link. A link to a regular file is listed with the target's size, 1
// here, not the length of the link's text. A backslash inside a host name would read as a
// separator in a DOS path, so that file is handed on unnamed.
TEST_F(DirectoryTest, SkipsSpecialFilesAndLinkedDirectoriesAndHandsOnUnfitNames) {
  dir_.Write("KEEP.EXE", "k");
  dir_.Write("REAL/IN.COM", "i");
  ASSERT_EQ(mkfifo(dir_.Native("FIFO").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir_.Native("REAL").c_str(), dir_.Native("LOOP").c_str()), 0);
  ASSERT_EQ(symlink(dir_.path().c_str(), dir_.Native("REAL/UP").c_str()), 0);
  ASSERT_EQ(symlink(dir_.Native("KEEP.EXE").c_str(), dir_.Native("ALIAS.EXE").c_str()), 0);
  ASSERT_EQ(symlink(dir_.Native("NOWHERE").c_str(), dir_.Native("DANGLING").c_str()), 0);
  dir_.Write("BACK\\SLASH.EXE", "b");
  W32Directory d("C:\\*.*");
  EXPECT_EQ(List(d), (std::map<std::string, std::string>{{"C:\\KEEP.EXE", "f1"},
                                                         {"C:\\ALIAS.EXE", "f1"},
                                                         {"C:\\REAL", "d"},
                                                         {dir_.Native("BACK\\SLASH.EXE"), "u"}}));
}

TEST_F(DirectoryTest, NamesThatWouldNotFitThePathBuffersAreHandedOnUnnamed) {
  // "C:\TENLETTERS\" is 14 characters; paths hold 259.
  const std::string fits_file(245, 'F'), long_file(246, 'G');
  // Each pair straddles the limit by one character: 14 + 245 = 259 fits and 14 + 246 = 260 does
  // not; for directories 14 + 241 + 4 = 259 fits and 14 + 242 + 4 = 260 does not.
  const std::string fits_dir(241, 'D'), long_dir(242, 'E');  // a child pattern adds "\*.*"
  dir_.Write("TENLETTERS/" + fits_file, "1");
  dir_.Write("TENLETTERS/" + long_file, "2");
  dir_.Write("TENLETTERS/" + fits_dir + "/X", "3");
  dir_.Write("TENLETTERS/" + long_dir + "/X", "4");
  W32Directory d("C:\\TENLETTERS\\*.*");
  EXPECT_EQ(List(d), (std::map<std::string, std::string>{{"C:\\TENLETTERS\\" + fits_file, "f1"},
                                                         {"C:\\TENLETTERS\\" + fits_dir, "d"},
                                                         {dir_.Native("TENLETTERS/" + long_file), "u"},
                                                         {dir_.Native("TENLETTERS/" + long_dir), "u"}}));
}

TEST_F(DirectoryTest, EmptyAndMissingDirectoriesEndAtOnce) {
  ASSERT_EQ(mkdir(dir_.Native("EMPTY").c_str(), 0700), 0);
  // The fixture maps only C: and D:, so Q: stands for a drive without a directory. Calling Next
  // after the end must leave the listing at its end.
  for (const char* pattern : {"C:\\EMPTY\\*.*", "C:\\MISSING\\*.*", "Q:\\*.*"}) {
    W32Directory d(pattern);
    d.First();
    EXPECT_TRUE(d.End()) << pattern;
    EXPECT_EQ(d.CurrentFile(), nullptr);
    EXPECT_EQ(d.CurrentDirectory(), nullptr);
    d.Next();
    EXPECT_TRUE(d.End());
  }
}

// "\*.*" is the root of the current drive: on POSIX the host's root, whose
// entries the listing's objects name. A pattern too long to keep lists
// nothing. Neither lists the current directory.
TEST_F(DirectoryTest, TheRootPatternAndAnUnkeptPatternNeverListTheCurrentDirectory) {
  dir_.Write("CWD_ONLY.COM", "c");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working directory belongs to the whole process, so both listings are collected into maps
  // first and checked only after the old directory is restored.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  W32Directory root("\\*.*");
  const std::map<std::string, std::string> listed = List(root);
  W32Directory unkept(std::string(300, 'X').c_str());
  const std::map<std::string, std::string> none = List(unkept);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(listed.count("\\CWD_ONLY.COM"), 0u);
  EXPECT_FALSE(listed.empty());
  // Dropping the first character turns \etc into /etc. lstat is enough because an entry may be a
  // link whose target is missing.
  for (const auto& entry : listed) {
    struct stat st;
    EXPECT_EQ(lstat(("/" + entry.first.substr(1)).c_str(), &st), 0) << entry.first;
  }
  EXPECT_TRUE(none.empty());
}

TEST_F(DirectoryTest, AStoppedListingAndASecondPass) {
  for (int i = 0; i < 5; ++i) dir_.Write("F" + std::to_string(i) + ".COM", "x");
  W32Directory d("C:\\*.*");
  EXPECT_EQ(List(d).size(), 5u);
  EXPECT_EQ(List(d).size(), 5u) << "First starts a new listing";
  // Stops on the second of five entries, so the object is destroyed with its listing still open.
  d.First();
  d.Next();
  EXPECT_FALSE(d.End());
  // Destroyed while short of its end: the listing is closed (checked by the
  // leak sanitizer).
}

TEST_F(DirectoryTest, TheLastComponentFiltersNames) {
  dir_.Write("A.COM", "");
  dir_.Write("B.EXE", "");
  // The lower-case mask must match A.COM, so the comparison ignores case.
  W32Directory d("C:\\*.com");
  EXPECT_EQ(List(d), (std::map<std::string, std::string>{{"C:\\A.COM", "f0"}}));
}

}  // namespace
