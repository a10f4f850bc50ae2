// W32Directory on FindFirstFileA/FindNextFileA: sizes come from the listing,
// so listing a directory opens none of its files.
#include "platform/directory.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/win32/drive_redirect.h"

struct W32DirectoryListing {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data;
  char dir_name[260] = {0};  // Name() of the listing
  std::size_t dir_len = 0;
};

namespace {

const std::size_t kPathRoom = 259;  // characters a path buffer holds
const char kChildPattern[] = "\\*.*";

bool IsDefault(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Whether the entry in the find data is delivered: "." and ".." (for
// SkipDefaultDirectories to pass over), regular files, and directories that
// are not links (a reparse point leading elsewhere is not followed, so a
// walk cannot loop); never a name too long for the path buffers.
bool Wanted(const W32DirectoryListing* listing) {
  const WIN32_FIND_DATAA& d = listing->data;
  if (IsDefault(d.cFileName)) return true;
  const std::size_t len = std::strlen(d.cFileName);
  if (listing->dir_len + 1 + len > kPathRoom) return false;
  const bool is_dir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (is_dir) {
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (listing->dir_len + 1 + len + sizeof kChildPattern - 1 > kPathRoom) return false;
  }
  if (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return false;
  return true;
}

}  // namespace

W32Directory::W32Directory(const char* pattern_in)
    : current_file(nullptr), current_directory(nullptr), listing(nullptr), end(0) {
  std::memset(pattern, 0, sizeof pattern);
  if (pattern_in && std::strlen(pattern_in) < sizeof pattern) std::strcpy(pattern, pattern_in);
}

W32Directory::~W32Directory() {
  FreeCurrent();
  CloseListing();
}

void W32Directory::Name(char* out) {
  const char* last = std::strrchr(pattern, '\\');
  if (!last) {
    std::strcpy(out, pattern);
    return;
  }
  std::size_t n = static_cast<std::size_t>(last - pattern);
  std::memcpy(out, pattern, n);
  out[n] = 0;
}

void W32Directory::First() {
  FreeCurrent();
  CloseListing();
  end = 1;
  if (!pattern[0]) return;  // too long to keep: lists nothing
  listing = new (std::nothrow) W32DirectoryListing;
  if (!listing) return;
  Name(listing->dir_name);
  listing->dir_len = std::strlen(listing->dir_name);
  std::string room;
  listing->find = FindFirstFileA(W32Path(pattern, &room), &listing->data);
  if (listing->find == INVALID_HANDLE_VALUE) {
    delete listing;
    listing = nullptr;
    return;
  }
  end = 0;
  if (!Wanted(listing)) FetchEntry();
  SkipDefaultDirectories();
  if (!end) GetCurrent();
}

void W32Directory::Next() {
  FreeCurrent();
  FetchEntry();
  SkipDefaultDirectories();
  if (!end) GetCurrent();
}

void W32Directory::FetchEntry() {
  if (end || !listing) {
    end = 1;
    return;
  }
  while (FindNextFileA(listing->find, &listing->data)) {
    if (Wanted(listing)) return;
  }
  CloseListing();
  end = 1;
}

void W32Directory::CloseListing() {
  if (!listing) return;
  if (listing->find != INVALID_HANDLE_VALUE) FindClose(listing->find);
  delete listing;
  listing = nullptr;
}

int W32Directory::End() { return end; }

int W32Directory::CurrentIs() {
  return (!end && listing && (listing->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ? 1 : 0;
}

File* W32Directory::CurrentFile() { return current_file; }

Directory* W32Directory::CurrentDirectory() { return current_directory; }

void W32Directory::GetCurrent() {
  if (end || !listing) return;
  char path[260];
  std::memcpy(path, listing->dir_name, listing->dir_len);
  path[listing->dir_len] = '\\';
  std::strcpy(path + listing->dir_len + 1, listing->data.cFileName);
  if (CurrentIs()) {
    std::strcat(path, kChildPattern);
    current_directory = new (MEMORY_FAR) W32Directory(path);
  } else {
    current_file = new (MEMORY_FAR) W32File(path, static_cast<long>(listing->data.nFileSizeLow));
  }
}

void W32Directory::FreeCurrent() {
  delete current_file;
  current_file = nullptr;
  delete current_directory;
  current_directory = nullptr;
}

void W32Directory::SkipDefaultDirectories() {
  while (!end && listing && IsDefault(listing->data.cFileName)) FetchEntry();
}
