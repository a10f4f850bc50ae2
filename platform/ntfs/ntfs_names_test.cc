// The names a Win32 listing shows of an NTFS directory's index.
#include "platform/ntfs/ntfs_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Widens each byte to one UTF-16 unit, which is right for ASCII only. The cast keeps a char with
// its high bit set from being sign-extended.
NtfsIndexName Name(const std::string& ascii, int space, uint64_t record) {
  NtfsIndexName n;
  for (char c : ascii) n.units.push_back(static_cast<unsigned char>(c));
  n.space = space;
  n.record = record;
  return n;
}

// "name|short" for each listed name; problems as "!name".
std::vector<std::string> Listed(const std::vector<NtfsIndexName>& names) {
  std::vector<std::string> out;
  // A name with a problem is shown without its short name, so the cases do not check that field
  // for it.
  for (const NtfsListedName& n : NtfsListedNames(names, kFatUtf8))
    out.push_back(n.problem != kFatProblemNone ? "!" + n.name : n.name + "|" + n.short_name);
  return out;
}

TEST(NtfsListedNames, AliasesOnlyWhereAFileHasNoOtherName) {
  struct Case {
    const char* what;
    std::vector<NtfsIndexName> names;
    std::vector<std::string> listed;
  };
  // Record numbers matter here: 0, 5 and 11 are dropped for being below 16, while 16 itself is
  // listed. The "." and ".." of records 50 and 51 pass that test and are dropped by name. For
  // record 45 the alias comes last in the index, yet both links before it get it.
  const std::vector<Case> cases = {
      {"a long name and its alias, in either order",
       {Name("PROGRA~1", kNtfsDosName, 40), Name("Program Files", kNtfsWin32Name, 40),
        Name("Long Name.exe", kNtfsWin32Name, 41), Name("LONGNA~1.EXE", kNtfsDosName, 41)},
       {"Program Files|PROGRA~1", "Long Name.exe|LONGNA~1.EXE"}},
      {"one name for both name spaces",
       {Name("README.TXT", kNtfsWin32AndDosName, 42)},
       {"README.TXT|README.TXT"}},
      {"a POSIX name without alias", {Name("lower.exe", kNtfsPosixName, 43)}, {"lower.exe|lower.exe"}},
      {"an alias that is the file's only name here",
       {Name("ONLY~1.COM", kNtfsDosName, 44)},
       {"ONLY~1.COM|ONLY~1.COM"}},
      {"hard links: each name, the alias kept for both",
       {Name("First Link.exe", kNtfsWin32Name, 45), Name("Second Link.exe", kNtfsWin32Name, 45),
        Name("FIRSTL~1.EXE", kNtfsDosName, 45)},
       {"First Link.exe|FIRSTL~1.EXE", "Second Link.exe|FIRSTL~1.EXE"}},
      {"metafiles, the root as '.', and '.' and '..'",
       {Name("$MFT", kNtfsWin32AndDosName, 0), Name("$Extend", kNtfsWin32AndDosName, 11),
        Name(".", kNtfsWin32AndDosName, 5), Name(".", kNtfsPosixName, 50), Name("..", kNtfsPosixName, 51),
        Name("USER.SYS", kNtfsWin32AndDosName, 16)},
       {"USER.SYS|USER.SYS"}},
      {"a name a DOS path cannot hold",
       {Name("a:b", kNtfsPosixName, 52), Name("ok", kNtfsPosixName, 53)},
       {"!a?b", "ok|ok"}},
  };
  // The comparison covers order as well as content, so index order is checked too; a failing case
  // does not stop the later ones.
  for (const Case& c : cases) EXPECT_EQ(Listed(c.names), c.listed) << c.what;
}

}  // namespace
