// W32Directory on FindFirstFileA/FindNextFileA: sizes come from the listing,
// so listing a directory opens none of its files. A subdirectory is entered
// only when it is still the directory its parent's listing saw (volume and
// file index), and it is held open while it is listed, so that it cannot be
// renamed or replaced meanwhile.
#include "platform/directory.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/win32/drive_redirect.h"

struct W32DirectoryListing {
  HANDLE find = INVALID_HANDLE_VALUE;
  HANDLE held = INVALID_HANDLE_VALUE;  // the directory itself, while listed
  WIN32_FIND_DATAA data;
  char dir_name[260] = {0};  // Name() of the listing
  std::size_t dir_len = 0;
  int kind = 0;  // of the current entry: 0 file, 1 directory, DIRECTORY_UNNAMED
};

void (*directory_open_seam)(const char* dos_dir) = nullptr;

namespace {

const std::size_t kPathRoom = 259;  // characters a path buffer holds
const char kChildPattern[] = "\\*.*";

bool IsDefault(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Opens a directory itself (not through a link put in its place), letting
// others read and write in it but not rename or delete it.
HANDLE OpenDirectory(const char* dos_dir) {
  std::string room;
  return CreateFileA(W32Path(dos_dir, &room), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

// The volume and file index of an open directory; false when it is none or
// a link.
bool IdentityOf(HANDLE h, unsigned long long identity[2]) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  identity[0] = info.dwVolumeSerialNumber;
  identity[1] = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// The kind of the entry in the find data, or -1 when it is not delivered:
// "." and ".." (for SkipDefaultDirectories to pass over), files, and
// directories that are not links (a reparse point leading elsewhere is not
// followed, so a walk cannot loop). A name too long for the path buffers is
// delivered as an entry no path can name.
int KindOf(const W32DirectoryListing* listing) {
  const WIN32_FIND_DATAA& d = listing->data;
  const bool is_dir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (IsDefault(d.cFileName)) return 1;
  if (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return -1;
  if (is_dir && (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return -1;
  const std::size_t len = std::strlen(d.cFileName);
  if (listing->dir_len + 1 + len > kPathRoom) return DIRECTORY_UNNAMED;
  if (is_dir && listing->dir_len + 1 + len + sizeof kChildPattern - 1 > kPathRoom) return DIRECTORY_UNNAMED;
  return is_dir ? 1 : 0;
}

}  // namespace

void W32Directory::First() {
  FreeCurrent();
  CloseListing();
  end = 1;
  passed_over = 0;
  if (!pattern[0]) return;  // too long to keep: lists nothing
  listing = new (std::nothrow) W32DirectoryListing;
  if (!listing) return;
  Name(listing->dir_name);
  listing->dir_len = std::strlen(listing->dir_name);
  if (has_identity) {
    if (directory_open_seam) directory_open_seam(listing->dir_name);
    listing->held = OpenDirectory(listing->dir_name);
    unsigned long long now[2];
    if (listing->held == INVALID_HANDLE_VALUE || !IdentityOf(listing->held, now) || now[0] != identity[0] ||
        now[1] != identity[1]) {
      // Something stands under the name, but not the directory listed.
      std::string room;
      passed_over = GetFileAttributesA(W32Path(listing->dir_name, &room)) != INVALID_FILE_ATTRIBUTES;
      CloseListing();
      return;
    }
  }
  std::string room;
  listing->find = FindFirstFileA(W32Path(pattern, &room), &listing->data);
  if (listing->find == INVALID_HANDLE_VALUE) {
    CloseListing();
    return;
  }
  end = 0;
  listing->kind = KindOf(listing);
  if (listing->kind < 0) FetchEntry();
  SkipDefaultDirectories();
  if (!end) GetCurrent();
}

void W32Directory::FetchEntry() {
  if (end || !listing) {
    end = 1;
    return;
  }
  while (FindNextFileA(listing->find, &listing->data)) {
    listing->kind = KindOf(listing);
    if (listing->kind >= 0) return;
  }
  CloseListing();
  end = 1;
}

void W32Directory::CloseListing() {
  if (!listing) return;
  if (listing->find != INVALID_HANDLE_VALUE) FindClose(listing->find);
  if (listing->held != INVALID_HANDLE_VALUE) CloseHandle(listing->held);
  delete listing;
  listing = nullptr;
}

int W32Directory::End() { return end; }

int W32Directory::CurrentIs() { return (!end && listing) ? listing->kind : 0; }

void W32Directory::CurrentUnnamed(char* out, unsigned size) {
  if (!size) return;
  out[0] = 0;
  if (end || !listing || listing->kind != DIRECTORY_UNNAMED) return;
  std::string room;
  const std::string path = std::string(W32Path(listing->dir_name, &room)) + "\\" + listing->data.cFileName;
  const std::size_t n = path.size() < size - 1 ? path.size() : size - 1;
  std::memcpy(out, path.data(), n);
  out[n] = 0;
}

void W32Directory::GetCurrent() {
  if (end || !listing || listing->kind == DIRECTORY_UNNAMED) return;
  char path[260];
  std::memcpy(path, listing->dir_name, listing->dir_len);
  path[listing->dir_len] = '\\';
  std::strcpy(path + listing->dir_len + 1, listing->data.cFileName);
  if (listing->kind == 1) {
    // What the walk must find when it enters the directory.
    unsigned long long seen[2];
    HANDLE h = OpenDirectory(path);
    const bool known = h != INVALID_HANDLE_VALUE && IdentityOf(h, seen);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    std::strcat(path, kChildPattern);
    current_directory = new (MEMORY_FAR) W32Directory(path);
    if (current_directory && known) {
      current_directory->has_identity = 1;
      current_directory->identity[0] = seen[0];
      current_directory->identity[1] = seen[1];
    }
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
