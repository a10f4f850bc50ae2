// Leftovers beside a database: "<name>.<prefix>" and the six characters of a
// unique name, as CreateTempFileBeside makes them.
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_names.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "support/ascii_fold.h"

namespace {

// The "PND" marker is not in this list, so clearing leftovers leaves it standing; RemoveMadeBeside
// takes it away when given that prefix.
const char* const kLeftoverPrefixes[] = {"FIN", "REP", "UPD"};
const std::size_t kUniqueChars = 6;

struct Search {
  std::string base;
  std::vector<const char*> prefixes;
  std::vector<std::string> found;
};

void Consider(const char* name, void* context) {
  Search* s = static_cast<Search*>(context);
  const std::size_t n = std::strlen(name), b = s->base.size();
  for (const char* prefix : s->prefixes) {
    const std::size_t p = std::strlen(prefix);
    // The exact length is checked first, which keeps the reads below inside the name. Beside
    // FINGERP.SNF the prefix UPD needs 11 + 1 + 3 + 6 = 21 characters, as FINGERP.SNF.UPDA1B2C3
    // has.
    if (n != b + 1 + p + kUniqueChars) continue;
    if (!EqualFolded(name, s->base.c_str(), b) || name[b] != '.' ||
        std::strncmp(name + b + 1, prefix, p) != 0)
      continue;
    bool unique_part = true;
    for (std::size_t i = b + 1 + p; i < n; ++i)
      if (!std::isalnum(static_cast<unsigned char>(name[i]))) unique_part = false;
    if (unique_part) s->found.push_back(name);
  }
}

// The files beside the database made with one of the prefixes; false when
// the directory cannot be listed.
bool FindBeside(const char* database_path, std::vector<const char*> prefixes, std::string* dir_out,
                std::vector<std::string>* found) {
  if (!database_path) return false;
  char dir[260];
  PlatformDirectoryOf(database_path, dir);
  Search s;
  // The directory part is the head of the path, so skipping its length leaves the bare file name
  // that listed names are compared with.
  s.base = database_path + std::strlen(dir);
  s.prefixes = std::move(prefixes);
  // A path ending in its separator names no database; with an empty base, a name such as
  // .UPDA1B2C3 would match.
  if (s.base.empty()) return false;
  std::string listed = dir;
  // The dot serves the listing alone: dir_out stays empty, so results keep the form of
  // database_path.
  if (listed.empty()) listed = ".";
  if (!ListFileNames(listed.c_str(), Consider, &s)) return false;
  *dir_out = dir;
  *found = std::move(s.found);
  return true;
}

// Works on names collected before, once the listing has ended. A file that cannot be deleted is
// not counted, and the rest are still tried.
int RemoveAll(const std::string& dir, const std::vector<std::string>& names) {
  int removed = 0;
  for (const std::string& name : names)
    if (PlatformRemove((dir + name).c_str())) ++removed;
  return removed;
}

}  // namespace

int RemoveLeftoversBeside(const char* database_path) {
  std::string dir;
  std::vector<std::string> found;
  if (!FindBeside(database_path, {std::begin(kLeftoverPrefixes), std::end(kLeftoverPrefixes)}, &dir, &found))
    return 0;
  return RemoveAll(dir, found);
}

// An answer of 0 can also mean that the directory could not be listed.
int CountMadeBeside(const char* database_path, const char* prefix) {
  std::string dir;
  std::vector<std::string> found;
  return FindBeside(database_path, {prefix}, &dir, &found) ? static_cast<int>(found.size()) : 0;
}

int RemoveMadeBeside(const char* database_path, const char* prefix) {
  std::string dir;
  std::vector<std::string> found;
  return FindBeside(database_path, {prefix}, &dir, &found) ? RemoveAll(dir, found) : 0;
}

std::vector<std::string> FindMadeBeside(const char* database_path, const char* prefix) {
  std::string dir;
  std::vector<std::string> found;
  if (!FindBeside(database_path, {prefix}, &dir, &found)) return {};
  for (std::string& name : found) name.insert(0, dir);
  return found;
}
