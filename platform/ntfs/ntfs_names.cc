/*
 * Builds the listing in two passes over the index, because an alias may stand before or after the
 * name it belongs to. The first pass collects, by record, which files have a non-DOS name and what
 * their aliases are; the second filters and converts each name using both.
 */
#include "platform/ntfs/ntfs_names.h"

#include <map>
#include <set>

#include "platform/image/fat_names.h"

std::vector<NtfsListedName> NtfsListedNames(const std::vector<NtfsIndexName>& names, FatCharset charset) {
  // The files that have a name of their own here, and their aliases.
  std::set<uint64_t> named;
  std::map<uint64_t, std::string> aliases;
  for (const NtfsIndexName& n : names) {
    if (n.space != kNtfsDosName) {
      named.insert(n.record);
      continue;
    }
    std::string alias;
    // An alias that does not convert is not kept, so its file's entries use their own name as the
    // short name.
    if (FatLongName(n.units.data(), n.units.size(), charset, &alias) == kFatProblemNone)
      aliases[n.record] = alias;
  }
  std::vector<NtfsListedName> out;
  for (size_t i = 0; i < names.size(); ++i) {
    const NtfsIndexName& n = names[i];
    if (n.record < kNtfsFirstUserRecord) continue;
    if (n.space == kNtfsDosName && named.count(n.record)) continue;
    NtfsListedName listed;
    listed.index = i;
    listed.problem = FatLongName(n.units.data(), n.units.size(), charset, &listed.name);
    if (listed.problem == kFatProblemNone && (listed.name == "." || listed.name == "..")) continue;
    const auto alias = aliases.find(n.record);
    listed.short_name =
        n.space == kNtfsWin32AndDosName || alias == aliases.end() ? listed.name : alias->second;
    out.push_back(std::move(listed));
  }
  return out;
}
