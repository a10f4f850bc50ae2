#include "engine/companion_check.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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
#include "support/ascii_fold.h"

namespace {

// A directory's file names, upper-cased, grouped by base name (the part
// before the first '.') in a hash index, so a question costs the size of one
// group, not the directory. All names share one text buffer.
struct DirIndex {
  struct Entry {
    uint32_t start;  // in names
    uint32_t length;
    uint32_t base_length;
    uint32_t next;  // the next entry of the same base name + 1, 0 at the end
  };
  std::string names;
  std::vector<Entry> entries;
  std::vector<uint32_t> hashes;  // of each entry's base name
  std::vector<uint32_t> slots;   // first entry of a base name + 1, 0 empty
  bool pinned = false;           // a search-path directory: kept for the whole run
  // Only names with an extension ExecutionOrder lists: a question about
  // the file's own directory needs no others.
  bool programs_only = false;

  const char* NameOf(const Entry& e) const { return names.data() + e.start; }
  // The first entry whose base name is base[0 .. n), or null.
  const Entry* Group(const char* base, std::size_t n, uint32_t hash) const;
  void Add(const char* name);
  void BuildSlots();
};

// FNV-1a.
uint32_t HashOf(const char* text, std::size_t n) {
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

int OrderOf(const char* ext3, std::size_t n);

// The position in ExecutionOrder of a name's extension (at most three
// characters after its first '.', any letter case), or -1.
int OrderOfName(const char* name) {
  const char* dot = std::strchr(name, '.');
  char ext3[3];
  std::size_t ext_len = 0;
  while (dot && ext_len < 3 && dot[1 + ext_len]) {
    ext3[ext_len] = static_cast<char>(AsciiUpper(static_cast<unsigned char>(dot[1 + ext_len])));
    ++ext_len;
  }
  return OrderOf(ext3, ext_len);
}

void DirIndex::Add(const char* name) {
  if (programs_only && OrderOfName(name) < 0) return;
  Entry e;
  e.start = static_cast<uint32_t>(names.size());
  const std::size_t n = std::strlen(name);
  names.append(name, n);
  FoldAscii(names.data() + e.start, n, &names[e.start]);
  e.length = static_cast<uint32_t>(n);
  const void* dot = std::memchr(names.data() + e.start, '.', e.length);
  e.base_length =
      dot ? static_cast<uint32_t>(static_cast<const char*>(dot) - (names.data() + e.start)) : e.length;
  e.next = 0;
  hashes.push_back(HashOf(names.data() + e.start, e.base_length));
  entries.push_back(e);
}

void DirIndex::BuildSlots() {
  std::size_t size = 16;
  while (size < 2 * entries.size()) size *= 2;
  slots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    for (std::size_t at = hashes[i] & mask;; at = (at + 1) & mask) {
      if (slots[at] == 0) {
        slots[at] = static_cast<uint32_t>(i + 1);
        break;
      }
      Entry& head = entries[slots[at] - 1];
      if (hashes[slots[at] - 1] == hashes[i] && head.base_length == e.base_length &&
          std::memcmp(NameOf(head), NameOf(e), e.base_length) == 0) {
        e.next = head.next;
        head.next = static_cast<uint32_t>(i + 1);
        break;
      }
    }
  }
}

const DirIndex::Entry* DirIndex::Group(const char* base, std::size_t n, uint32_t hash) const {
  if (slots.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask; slots[at] != 0; at = (at + 1) & mask) {
    const Entry& head = entries[slots[at] - 1];
    if (hashes[slots[at] - 1] == hash && head.base_length == n && std::memcmp(NameOf(head), base, n) == 0)
      return &head;
  }
  return nullptr;
}

// The name asked about, upper-cased, and its base name.
struct Question {
  explicit Question(const char* name) : upper(name) {
    for (char& c : upper) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
    base = upper.substr(0, upper.find('.'));
    hash = HashOf(base.data(), base.size());
  }
  std::string upper;
  std::string base;
  uint32_t hash;
};

std::string UpperText(const std::string& text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return s;
}

// The directory with exactly one trailing backslash.
std::string WithSeparator(const char* dir) {
  std::string s(dir);
  while (!s.empty() && s.back() == '\\') s.pop_back();
  s += '\\';
  return s;
}

void AddEntry(const char* name, void* context) { static_cast<DirIndex*>(context)->Add(name); }

// Only the names count, so the listing reads no sizes and makes no file
// objects.
std::unique_ptr<DirIndex> ListDirectory(const std::string& dir_with_separator, bool programs_only) {
  std::unique_ptr<DirIndex> index(new DirIndex);
  index->programs_only = programs_only;
  // Room for a directory of ordinary size, so that few grow while filling.
  index->names.reserve(2048);
  index->entries.reserve(64);
  index->hashes.reserve(64);
  ListFileNames(dir_with_separator.c_str(), AddEntry, index.get());
  index->BuildSlots();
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

// The listing of dir (of its programs only, when asked): kept while
// caching (pinned for a search-path directory), else made afresh into fresh.
DirIndex* IndexOf(const char* dir, bool pin, std::unique_ptr<DirIndex>& fresh, bool programs_only) {
  std::string with_separator = WithSeparator(dir);
  if (!caching) {
    fresh = ListDirectory(with_separator, programs_only);
    return fresh.get();
  }
  // '*' never occurs in a directory name: it keeps the two kinds apart.
  std::string key = (programs_only ? "*" : "") + UpperText(with_separator);
  auto it = kept.find(key);
  if (it == kept.end()) it = kept.emplace(key, ListDirectory(with_separator, programs_only)).first;
  if (pin) it->second->pinned = true;
  return it->second.get();
}

// The position of an extension (its first three characters) in
// ExecutionOrder, or -1.
int OrderOf(const char* ext3, std::size_t n) {
  for (int i = 0; i < EXECUTION_ORDER_SLOTS && ExecutionOrder[std::size_t(i) * 3] != 0; ++i) {
    if (n == 3 && std::memcmp(ExecutionOrder + std::size_t(i) * 3, ext3, 3) == 0) return i;
    if (n < 3 && std::strncmp(ExecutionOrder + std::size_t(i) * 3, std::string(ext3, n).c_str(), n + 1) == 0)
      return i;
  }
  return -1;
}

unsigned short Decide(const DirIndex& index, const Question& q, unsigned short order, int any_extension) {
  const DirIndex::Entry* e = index.Group(q.base.data(), q.base.size(), q.hash);
  if (!e) return 0;
  if (any_extension) return FF_HIDDEN;
  for (; e; e = e->next ? &index.entries[e->next - 1] : nullptr) {
    const char* name = index.NameOf(*e);
    if (e->length == q.upper.size() && std::memcmp(name, q.upper.data(), e->length) == 0) continue;
    // At most three characters after the first '.'.
    std::size_t ext_len = 0;
    if (e->base_length < e->length) {
      ext_len = e->length - e->base_length - 1;
      if (ext_len > 3) ext_len = 3;
    }
    int position = e->base_length < e->length ? OrderOf(name + e->base_length + 1, ext_len) : OrderOf("", 0);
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
    index = IndexOf(dir, false, fresh, true);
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

unsigned short CheckSpecificDir(const char* dir, const char* name, unsigned short order, int any_extension) {
  std::unique_ptr<DirIndex> fresh;
  return Decide(*IndexOf(dir, any_extension != 0, fresh, any_extension == 0), Question(name), order,
                any_extension);
}

unsigned short CompanionCheck(File& file, const char* dir, HFINGERFILE* h, COMPANION_MODE mode) {
  char name[260];
  file.FileName(name);
  if (!std::strchr(name, '.')) return 0;
  // Most files are not of a kind ExecutionOrder names: settle that first.
  int position = OrderOfName(name);
  if (position < 0) return 0;
  unsigned short order = static_cast<unsigned short>(position);
  Question q(name);

  unsigned short found = OwnDirectory(dir, q, order);

  std::size_t dir_len = std::strlen(dir);
  if (dir_len > 0) {
    for (const SearchElement& element : SearchElements()) {
      // The own directory, and any below it, is not searched again.
      if (EqualNoCaseN(element.raw.c_str(), dir, dir_len)) continue;
      std::unique_ptr<DirIndex> fresh;
      DirIndex* index = element.index;
      if (!index) {
        index = IndexOf(element.dir.c_str(), true, fresh, false);
        if (caching) const_cast<SearchElement&>(element).index = index;
      }
      found |= Decide(*index, q, order, 1);
    }
  }

  if (found & FF_HIDDEN) {
    char path[260];
    file.PathName(path);
    if (mode == COMPANION_CREATE) {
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

struct CompanionListing {
  std::unique_ptr<DirIndex> index;
};

CompanionListing* CompanionListDirectory(const char* dir) {
  std::unique_ptr<DirIndex> index = ListDirectory(WithSeparator(dir), true);
  // Without a program in it, no file of the directory asks about it.
  if (index->entries.empty()) return nullptr;
  CompanionListing* listing = new (std::nothrow) CompanionListing;
  if (listing) listing->index = std::move(index);
  return listing;
}

void CompanionAdoptListing(const char* dir, CompanionListing* listing) {
  if (!listing) return;
  if (caching && listing->index) {
    std::string key = "*" + UpperText(WithSeparator(dir));
    // A listing already kept is the one the check has answered from.
    kept.emplace(std::move(key), std::move(listing->index));
  }
  delete listing;
}

void CompanionDropListing(CompanionListing* listing) { delete listing; }

void CompanionLeaveDirectory(const char* dir) {
  if (!caching) return;
  const std::string key = UpperText(WithSeparator(dir));
  for (const std::string& k : {"*" + key, key}) {
    auto it = kept.find(k);
    if (it == kept.end() || it->second->pinned) continue;
    if (it->second.get() == last_own_index) {
      last_own_index = nullptr;
      last_own_dir.clear();
    }
    kept.erase(it);
  }
}
