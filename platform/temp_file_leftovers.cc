// Leftovers beside a database: "<name>.<prefix>" and the six characters of a
// unique name, as CreateTempFileBeside makes them.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_names.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"

namespace {

const char* const kLeftoverPrefixes[] = {"FIN", "REP", "UPD"};
const std::size_t kUniqueChars = 6;

bool SameFolded(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

struct Search {
  std::string base;
  std::vector<std::string> found;
};

void Consider(const char* name, void* context) {
  Search* s = static_cast<Search*>(context);
  const std::size_t n = std::strlen(name), b = s->base.size();
  for (const char* prefix : kLeftoverPrefixes) {
    const std::size_t p = std::strlen(prefix);
    if (n != b + 1 + p + kUniqueChars) continue;
    if (!SameFolded(name, s->base.c_str(), b) || name[b] != '.' || std::strncmp(name + b + 1, prefix, p) != 0)
      continue;
    bool unique_part = true;
    for (std::size_t i = b + 1 + p; i < n; ++i)
      if (!std::isalnum(static_cast<unsigned char>(name[i]))) unique_part = false;
    if (unique_part) s->found.push_back(name);
  }
}

}  // namespace

int RemoveLeftoversBeside(const char* database_path) {
  if (!database_path) return 0;
  char dir[260];
  PlatformDirectoryOf(database_path, dir);
  Search s;
  s.base = database_path + std::strlen(dir);
  if (s.base.empty()) return 0;
  std::string listed = dir;
  if (listed.empty()) listed = ".";
  if (!ListFileNames(listed.c_str(), Consider, &s)) return 0;
  int removed = 0;
  for (const std::string& name : s.found)
    if (PlatformRemove((std::string(dir) + name).c_str())) ++removed;
  return removed;
}
