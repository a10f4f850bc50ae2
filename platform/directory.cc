// What both back ends' listings share: the pattern they keep, the
// directory's own name taken from it, the step to the next entry, the
// current entry as the listing delivers it and the entry's objects.
#include "platform/directory.h"

#include <cstring>
#include <utility>

#include "platform/directory_listing.h"

void (*directory_open_seam)(const char* dos_dir) = nullptr;

void DirectoryEntry::SetUnnamed(std::string path) {
  unnamed = std::move(path);
  name[0] = 0;
  kind = DIRECTORY_UNNAMED;
  size = 0;
}

W32Directory::W32Directory(const char* pattern_in)
    : current_file(nullptr),
      current_directory(nullptr),
      listing(nullptr),
      end(0),
      passed_over(0),
      has_identity(0),
      identity{0, 0} {
  std::memset(pattern, 0, sizeof pattern);
  // A pattern that does not fit with its terminator is dropped whole, leaving an empty one, never
  // cut to name some other directory.
  if (pattern_in && std::strlen(pattern_in) < sizeof pattern) std::strcpy(pattern, pattern_in);
}

W32Directory::~W32Directory() {
  W32Directory::FreeCurrent();
  CloseListing();
}

void W32Directory::Name(char* out) {
  const char* last = std::strrchr(pattern, '\\');
  if (!last) {
    std::strcpy(out, pattern);
    return;
  }
  // Cuts at the last backslash, so "C:\*.*" gives "C:" without a separator; GetCurrent adds its
  // own.
  std::size_t n = static_cast<std::size_t>(last - pattern);
  std::memcpy(out, pattern, n);
  out[n] = 0;
}

void W32Directory::First() {
  FreeCurrent();
  CloseListing();
  // The pass counts as exhausted before the listing starts, so a directory that cannot be listed
  // has no current entry.
  end = 1;
  passed_over = 0;
  if (!StartListing()) return;
  SkipDefaultDirectories();
  if (!end) GetCurrent();
}

void W32Directory::Next() {
  // The previous entry's objects die here, so pointers from CurrentFile or CurrentDirectory must
  // not be kept across Next or First.
  FreeCurrent();
  FetchEntry();
  SkipDefaultDirectories();
  if (!end) GetCurrent();
}

int W32Directory::PassedOver() { return passed_over; }

File* W32Directory::CurrentFile() { return current_file; }

Directory* W32Directory::CurrentDirectory() { return current_directory; }

int W32Directory::End() { return end; }

// 0 also means a file, so End must be asked first.
int W32Directory::CurrentIs() { return (!end && listing) ? EntryOf(listing)->kind : 0; }

void W32Directory::CurrentUnnamed(char* out, unsigned size) {
  if (!size) return;
  out[0] = 0;
  if (end || !listing || EntryOf(listing)->kind != DIRECTORY_UNNAMED) return;
  const std::string& path = EntryOf(listing)->unnamed;
  const std::size_t n = path.size() < size - 1 ? path.size() : size - 1;
  std::memcpy(out, path.data(), n);
  out[n] = 0;
}

void W32Directory::GetCurrent() {
  if (end || !listing) return;
  const DirectoryEntry& entry = *EntryOf(listing);
  // An unnamed entry gets neither object. The copies below check no lengths: they rely on names
  // too long for the buffers arriving as this kind.
  if (entry.kind == DIRECTORY_UNNAMED) return;
  char path[260];
  std::memcpy(path, entry.dir_name, entry.dir_len);
  path[entry.dir_len] = '\\';
  std::strcpy(path + entry.dir_len + 1, entry.name);
  if (entry.kind == 1) {
    // What the walk must find when it enters the directory.
    unsigned long long seen[2];
    const bool known = CurrentIdentity(path, seen);
    std::strcat(path, kChildPattern);
    // Nothing is opened yet: the child only keeps its pattern until its own First runs. If the
    // identity could not be told, has_identity stays 0.
    current_directory = new (MEMORY_FAR) W32Directory(path);
    if (current_directory && known) {
      current_directory->has_identity = 1;
      current_directory->identity[0] = seen[0];
      current_directory->identity[1] = seen[1];
    }
  } else {
    current_file = new (MEMORY_FAR) W32File(path, entry.size);
    // Freed before the listing closes (FreeCurrent comes first).
    if (current_file && entry.listed_in >= 0) current_file->ListedIn(entry.listed_in);
  }
}

// Nulling the pointers lets First, Next and the destructor call this repeatedly, whether or not an
// entry is current.
void W32Directory::FreeCurrent() {
  delete current_file;
  current_file = nullptr;
  delete current_directory;
  current_directory = nullptr;
}

void W32Directory::SkipDefaultDirectories() {
  // Only the exact names "." and ".." are skipped. An unnamed entry has an empty name, so it stops
  // the loop and is delivered.
  while (!end && listing) {
    const char* name = EntryOf(listing)->name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) return;
    FetchEntry();
  }
}
