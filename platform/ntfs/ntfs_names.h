// Which names of an NTFS directory's index a Win32 listing shows, and as
// what. A file may stand in its directory's index under several names: a
// Win32 long name with an 8.3 alias in the DOS name space beside it, one
// name serving both (Win32 and DOS), a POSIX name, hard links. The listing
// shows every name but the aliases, except an alias that is a file's only
// name there; an alias is the short name of its file's entries. Records
// below the first user record (the metafiles, the root as "."), "." and
// ".." are not listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/fat_volume.h"

// The name spaces of an index entry's name.
enum NtfsNameSpace {
  kNtfsPosixName = 0,
  kNtfsWin32Name = 1,
  kNtfsDosName = 2,
  kNtfsWin32AndDosName = 3,
};

const uint64_t kNtfsFirstUserRecord = 16;

struct NtfsIndexName {
  std::vector<uint16_t> units;  // UTF-16
  int space = kNtfsPosixName;
  uint64_t record = 0;
};

struct NtfsListedName {
  size_t index = 0;                      // into the index's names
  std::string name;                      // converted; with '?' for what does not convert when problem is set
  std::string short_name;                // the file's alias, else name
  FatProblem problem = kFatProblemNone;  // the name does not convert or would break a DOS path
};

// The names to list, in index order, names converted to charset.
std::vector<NtfsListedName> NtfsListedNames(const std::vector<NtfsIndexName>& names, FatCharset charset);
