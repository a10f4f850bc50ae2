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
#include "platform/file_names.h"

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

// The name asked about, upper-cased, and its base name.
struct Question {
  explicit Question(const char* name) : upper(name) {
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    base = upper.substr(0, upper.find('.'));
  }
  std::string upper;
  std::string base;
};

std::string Upper(const std::string& text) { return Question(text.c_str()).upper; }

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

void AddEntry(const char* name, void* context) {
  DirIndex* index = static_cast<DirIndex*>(context);
  Question entry(name);
  index->by_base[entry.base].push_back(CompanionEntry{entry.upper, Ext3Of(entry.upper)});
}

// Only the names count, so the listing reads no sizes and makes no file
// objects.
std::unique_ptr<DirIndex> ListDirectory(const std::string& dir_with_separator) {
  std::unique_ptr<DirIndex> index(new DirIndex);
  ListFileNames(dir_with_separator.c_str(), AddEntry, index.get());
  return index;
}

// The listings kept while a walk runs, by upper-cased directory with '\'.
bool caching = false;
std::unordered_map<std::string, std::unique_ptr<DirIndex>> kept;
// The own directory asked about last, so that the files of one directory
// find its listing without building its key each time.
std::string last_own_dir;
DirIndex* last_own_index = nullptr;

// The elements of Path, as parsed from parsed_path: the element as written
// (for the own-directory test) and the directory to list. While caching,
// each element's listing is looked up once.
struct SearchElement {
  std::string raw;
  std::string dir;
  DirIndex* index = nullptr;
};
std::string parsed_path;
bool parsed = false;
std::vector<SearchElement> elements;

const std::vector<SearchElement>& SearchElements() {
  if (parsed && parsed_path == Path) return elements;
  parsed = true;
  parsed_path = Path;
  elements.clear();
  const char* element = Path;
  while (*element) {
    const char* end = std::strchr(element, ';');
    std::size_t len = end ? static_cast<std::size_t>(end - element) : std::strlen(element);
    // Empty elements would name the root of the current drive; they are
    // passed over. Elements too long for a path cannot name a directory.
    if (len > 0 && len < 260) {
      SearchElement e;
      e.raw.assign(element, len);
      e.dir = e.raw;
      if (e.dir.back() == '.') e.dir.back() = '\\';
      elements.push_back(e);
    }
    if (!end) break;
    element = end + 1;
  }
  return elements;
}

// The listing of dir: kept while caching (pinned for a search-path
// directory), else made afresh into fresh.
DirIndex* IndexOf(const char* dir, bool pin, std::unique_ptr<DirIndex>& fresh) {
  std::string with_separator = WithSeparator(dir);
  if (!caching) {
    fresh = ListDirectory(with_separator);
    return fresh.get();
  }
  std::string key = Upper(with_separator);
  auto it = kept.find(key);
  if (it == kept.end()) it = kept.emplace(key, ListDirectory(with_separator)).first;
  if (pin) it->second->pinned = true;
  return it->second.get();
}

int OrderOf(const std::string& ext3) {
  for (int i = 0; i < EXECUTION_ORDER_SLOTS && ExecutionOrder[i * 3] != 0; ++i) {
    if (ext3.size() == 3 && std::memcmp(ExecutionOrder + i * 3, ext3.data(), 3) == 0) return i;
    if (ext3.size() < 3 && std::strncmp(ExecutionOrder + i * 3, ext3.c_str(), ext3.size() + 1) == 0) {
      return i;
    }
  }
  return -1;
}

unsigned short Decide(const DirIndex& index, const Question& q, unsigned short order, int any_extension) {
  auto group = index.by_base.find(q.base);
  if (group == index.by_base.end()) return 0;
  if (any_extension) return FF_HIDDEN;
  for (const CompanionEntry& entry : group->second) {
    if (entry.name == q.upper) continue;
    int position = OrderOf(entry.ext3);
    if (position >= 0 && position < order) return FF_HIDDEN;
  }
  return 0;
}

unsigned short OwnDirectory(const char* dir, const Question& q, unsigned short order) {
  std::unique_ptr<DirIndex> fresh;
  DirIndex* index;
  if (caching && last_own_index && last_own_dir == dir) {
    index = last_own_index;
  } else {
    index = IndexOf(dir, false, fresh);
    if (caching) {
      last_own_dir = dir;
      last_own_index = index;
    }
  }
  return Decide(*index, q, order, 0);
}

void Forget() {
  kept.clear();
  last_own_dir.clear();
  last_own_index = nullptr;
  parsed = false;
  elements.clear();
}

}  // namespace

unsigned short CheckSpecificDir(const char* dir, const char* name, unsigned short order,
                                int any_extension) {
  std::unique_ptr<DirIndex> fresh;
  return Decide(*IndexOf(dir, any_extension != 0, fresh), Question(name), order, any_extension);
}

unsigned short CompanionCheck(File& file, const char* dir, HFINGERFILE* h, int mode) {
  char name[260];
  file.FileName(name);
  const char* dot = std::strchr(name, '.');
  if (!dot) return 0;
  Question q(name);
  int position = OrderOf(q.upper.substr(q.base.size() + 1, 3));
  if (position < 0) return 0;
  unsigned short order = static_cast<unsigned short>(position);

  unsigned short found = OwnDirectory(dir, q, order);

  std::size_t dir_len = std::strlen(dir);
  if (dir_len > 0) {
    for (const SearchElement& element : SearchElements()) {
      // The own directory, and any below it, is not searched again.
      if (EqualNoCaseN(element.raw.c_str(), dir, dir_len)) continue;
      std::unique_ptr<DirIndex> fresh;
      DirIndex* index = element.index;
      if (!index) {
        index = IndexOf(element.dir.c_str(), true, fresh);
        if (caching) const_cast<SearchElement&>(element).index = index;
      }
      found |= Decide(*index, q, order, 1);
    }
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
  Forget();
  caching = true;
}

void CompanionEndRun() {
  Forget();
  caching = false;
}

void CompanionLeaveDirectory(const char* dir) {
  if (!caching) return;
  auto it = kept.find(Upper(WithSeparator(dir)));
  if (it == kept.end() || it->second->pinned) return;
  if (it->second.get() == last_own_index) {
    last_own_index = nullptr;
    last_own_dir.clear();
  }
  kept.erase(it);
}
