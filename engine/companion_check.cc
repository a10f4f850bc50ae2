#include "engine/companion_check.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/run_settings.h"
#include "engine/result_bits.h"
#include "engine/text_compare.h"
#include "fingerprint/finger_create.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/summary_data.h"
#include "platform/directory.h"

namespace {

// One file entry of a directory, upper-cased.
struct CompanionEntry {
  std::string name;
  std::string ext3;  // at most three characters after the first '.'
};

// A directory's files grouped by upper-cased base name (the part before the
// first '.'), so a question costs the size of one group, not the directory.
struct DirIndex {
  std::unordered_map<std::string, std::vector<CompanionEntry>> by_base;
  bool pinned = false;  // a search-path directory: kept for the whole run
};

std::string Upper(const char* text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string BaseOf(const std::string& upper_name) { return upper_name.substr(0, upper_name.find('.')); }

std::string Ext3Of(const std::string& upper_name) {
  std::string::size_type dot = upper_name.find('.');
  if (dot == std::string::npos) return std::string();
  return upper_name.substr(dot + 1, 3);
}

// The directory with exactly one trailing backslash.
std::string WithSeparator(const char* dir) {
  std::string s(dir);
  while (!s.empty() && s.back() == '\\') s.pop_back();
  s += '\\';
  return s;
}

std::unique_ptr<DirIndex> ListDirectory(const std::string& dir_with_separator) {
  std::unique_ptr<DirIndex> index(new DirIndex);
  std::string pattern = dir_with_separator + "*.*";
  if (pattern.size() >= 260) return index;
  W32Directory* listing = new (MEMORY_FAR) W32Directory(pattern.c_str());
  if (!listing) return index;
  char name[260];
  for (listing->First(); !listing->End(); listing->Next()) {
    if (listing->CurrentIs() != 0) continue;  // directories are passed over
    File* entry = listing->CurrentFile();
    if (!entry) continue;
    entry->FileName(name);
    std::string upper = Upper(name);
    index->by_base[BaseOf(upper)].push_back(CompanionEntry{upper, Ext3Of(upper)});
  }
  delete listing;
  return index;
}

bool caching = false;
std::unordered_map<std::string, std::unique_ptr<DirIndex>> kept;  // key: upper-cased dir + '\'

int OrderOf(const std::string& ext3) {
  for (int i = 0; i < EXECUTION_ORDER_SLOTS && ExecutionOrder[i * 3] != 0; ++i) {
    if (ext3.size() == 3 && std::memcmp(ExecutionOrder + i * 3, ext3.data(), 3) == 0) return i;
    if (ext3.size() < 3 && std::strncmp(ExecutionOrder + i * 3, ext3.c_str(), ext3.size() + 1) == 0) {
      return i;
    }
  }
  return -1;
}

unsigned short Decide(const DirIndex& index, const char* name, unsigned short order, int any_extension) {
  std::string upper = Upper(name);
  auto group = index.by_base.find(BaseOf(upper));
  if (group == index.by_base.end()) return 0;
  for (const CompanionEntry& entry : group->second) {
    if (any_extension) return FF_HIDDEN;
    if (entry.name == upper) continue;
    int position = OrderOf(entry.ext3);
    if (position >= 0 && position < order) return FF_HIDDEN;
  }
  return 0;
}

}  // namespace

unsigned short CheckSpecificDir(const char* dir, const char* name, unsigned short order,
                                int any_extension) {
  std::string dir_key = WithSeparator(dir);
  if (!caching) return Decide(*ListDirectory(dir_key), name, order, any_extension);
  std::string key = Upper(dir_key.c_str());
  auto it = kept.find(key);
  if (it == kept.end()) it = kept.emplace(key, ListDirectory(dir_key)).first;
  if (any_extension) it->second->pinned = true;
  return Decide(*it->second, name, order, any_extension);
}

unsigned short CompanionCheck(File& file, const char* dir, HFINGERFILE* h, int mode) {
  char name[260];
  file.FileName(name);
  const char* dot = std::strchr(name, '.');
  if (!dot) return 0;
  int order = OrderOf(Upper(dot + 1).substr(0, 3));
  if (order < 0) return 0;

  unsigned short found = CheckSpecificDir(dir, name, static_cast<unsigned short>(order), 0);

  std::size_t dir_len = std::strlen(dir);
  const char* element = Path;
  while (dir_len > 0 && *element) {
    const char* end = std::strchr(element, ';');
    std::size_t len = end ? static_cast<std::size_t>(end - element) : std::strlen(element);
    // Empty elements would name the root of the current drive; they are
    // passed over. Elements too long for a path cannot name a directory.
    if (len > 0 && len < 260) {
      char search_dir[260];
      std::memcpy(search_dir, element, len);
      search_dir[len] = 0;
      // The own directory, and any below it, is not searched again.
      if (!EqualNoCaseN(search_dir, dir, dir_len)) {
        if (search_dir[len - 1] == '.') search_dir[len - 1] = '\\';
        found |= CheckSpecificDir(search_dir, name, static_cast<unsigned short>(order), 1);
      }
    }
    if (!end) break;
    element = end + 1;
  }

  if (found & FF_HIDDEN) {
    char path[260];
    file.PathName(path);
    if (mode == 1) {
      if (h && h->create && h->create->finger) h->create->finger->AddHidden(path);
    } else if (h && h->read && h->read->finger) {
      if (!h->read->finger->CheckHidden(path) && h->read->hidden) h->read->hidden->AddString(path);
    }
  }
  return found;
}

void CompanionBeginRun() {
  kept.clear();
  caching = true;
}

void CompanionEndRun() {
  kept.clear();
  caching = false;
}

void CompanionLeaveDirectory(const char* dir) {
  if (!caching) return;
  auto it = kept.find(Upper(WithSeparator(dir).c_str()));
  if (it != kept.end() && !it->second->pinned) kept.erase(it);
}
