/*
 * Finds a drive letter's entry in the environment and builds the host path below it. DriveValue
 * picks the entry and ParsePartition tells whether its value names a disk partition;
 * DrivePartition and DriveDirectory split on that answer, so a mapped letter succeeds in exactly
 * one of them. DosPathToNative starts from the directory and tries the path as spelled before it
 * searches for names in another case.
 */
#include "platform/posix/dos_path.h"
#include "platform/dos_path_parts.h"
#include "support/ascii_fold.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// lstat counts a link whose target is gone as present, so the exact name is kept instead of
// searching for another spelling.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entry of dir whose name equals name without regard to ASCII case; of
// several, the first in byte order, the one a directory listing takes
// (platform/case_twins.h).
bool FindFolded(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (struct dirent* e = readdir(d)) {
    // readdir promises no order, so the smallest name is kept: of System and system it is System,
    // as 'S' sorts before 's'.
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (!ok || std::strcmp(e->d_name, found->c_str()) < 0)) {
      *found = e->d_name;
      ok = true;
    }
  }
  closedir(d);
  return ok;
}

// The value of letter's entry in SENTRINE_DRIVES, trailing '/' removed
// (down to "/").
bool DriveValue(char letter, std::string* value) {
  const unsigned char want = AsciiUpper(static_cast<unsigned char>(letter));
  if (want < 'A' || want > 'Z') return false;
  const char* mapping = std::getenv("SENTRINE_DRIVES");
  if (!mapping) mapping = "C=/";
  const char* p = mapping;
  while (*p) {
    const char* end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    // An entry needs a letter, '=' and at least one character of value, so "M=" and empty entries
    // are passed over; the first match wins.
    if (end - p >= 3 && p[1] == '=' && AsciiUpper(static_cast<unsigned char>(p[0])) == want) {
      std::string d(p + 2, end);
      while (d.size() > 1 && d.back() == '/') d.pop_back();
      *value = d;
      return true;
    }
    p = *end ? end + 1 : end;
  }
  return false;
}

// "0x80#1", "128#1": a disk number (0 to 255) and a partition (0 to 9999).
bool ParsePartition(const std::string& value, unsigned* disk, unsigned* partition) {
  const std::string::size_type hash = value.find('#');
  // The '#' and what follows may take five characters, hence four digits at most. With at most
  // three digits for the disk, neither strtoul below can overflow.
  if (hash == std::string::npos || hash == 0 || hash + 1 == value.size() || value.size() - hash > 5)
    return false;
  const std::string number = value.substr(0, hash), part = value.substr(hash + 1);
  const bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
  const std::string digits = hex ? number.substr(2) : number;
  if (digits.empty() || digits.size() > 3 ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos ||
      part.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long d = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (d > 255) return false;
  *disk = static_cast<unsigned>(d);
  *partition = static_cast<unsigned>(std::strtoul(part.c_str(), nullptr, 10));
  return true;
}

}  // namespace

bool DrivePartition(char letter, unsigned* disk, unsigned* partition) {
  std::string value;
  return DriveValue(letter, &value) && ParsePartition(value, disk, partition);
}

int HasDriveLetter(const char* path) {
  if (!path) return 0;
  const char c = AsciiUpper(static_cast<unsigned char>(path[0]));
  // For an empty string the letter test fails first, so path[1] is not read.
  return c >= 'A' && c <= 'Z' && path[1] == ':';
}

bool DriveDirectory(char letter, std::string* dir) {
  std::string value;
  unsigned disk, partition;
  if (!DriveValue(letter, &value) || ParsePartition(value, &disk, &partition)) return false;
  *dir = value;
  return true;
}

bool DosPathToNative(const char* path, std::string* native) {
  if (!path) return false;
  if (!HasDriveLetter(path)) {
    std::string s(path);
    for (char& c : s)
      if (c == '\\') c = '/';
    *native = s;
    return true;
  }
  std::string root;
  if (!DriveDirectory(path[0], &root)) return false;

  // Components by name, with '.' and '..' resolved and clamped at the root.
  const std::vector<std::string> parts = DosPathParts(path + 2);

  std::string exact = root;
  for (const std::string& part : parts) exact = Join(exact, part);
  if (parts.empty() || Exists(exact)) {
    *native = exact;
    return true;
  }
  // Some component differs in case (or does not exist): resolve one by one.
  std::string cur = root;
  // A component found nowhere is kept, and those after it follow as given. A choice is not
  // revisited: once SYSTEM has resolved to System, a file that is only in system is not found.
  for (const std::string& part : parts) {
    std::string next = Join(cur, part);
    std::string found;
    if (!Exists(next) && FindFolded(cur, part, &found)) next = Join(cur, found);
    cur = next;
  }
  *native = cur;
  return true;
}
