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

#include "platform/directory_listing.h"
#include "platform/win32/drive_redirect.h"

struct W32DirectoryListing : DirectoryEntry {
  HANDLE find = INVALID_HANDLE_VALUE;
  HANDLE held = INVALID_HANDLE_VALUE;  // the directory itself, while listed
  WIN32_FIND_DATAA data;
};

DirectoryEntry* EntryOf(W32DirectoryListing* listing) { return listing; }

namespace {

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

// Takes the entry in the find data as the current one: false when it is
// not delivered.
bool TakeEntry(W32DirectoryListing* listing) {
  const int kind = KindOf(listing);
  if (kind < 0) return false;
  if (kind == DIRECTORY_UNNAMED) {
    std::string room;
    listing->SetUnnamed(std::string(W32Path(listing->dir_name, &room)) + "\\" + listing->data.cFileName);
    return true;
  }
  std::strcpy(listing->name, listing->data.cFileName);
  listing->kind = kind;
  listing->size = static_cast<long>(listing->data.nFileSizeLow);
  return true;
}

}  // namespace

int W32Directory::StartListing() {
  if (!pattern[0]) return 0;  // too long to keep: lists nothing
  listing = new (std::nothrow) W32DirectoryListing;
  if (!listing) return 0;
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
      return 0;
    }
  }
  std::string room;
  listing->find = FindFirstFileA(W32Path(pattern, &room), &listing->data);
  if (listing->find == INVALID_HANDLE_VALUE) {
    CloseListing();
    return 0;
  }
  end = 0;
  if (!TakeEntry(listing)) FetchEntry();
  return 1;
}

void W32Directory::FetchEntry() {
  if (end || !listing) {
    end = 1;
    return;
  }
  while (FindNextFileA(listing->find, &listing->data))
    if (TakeEntry(listing)) return;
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

// Opened now, while the parent's listing still stands at it.
bool W32Directory::CurrentIdentity(const char* path, unsigned long long seen[2]) {
  HANDLE h = OpenDirectory(path);
  const bool known = h != INVALID_HANDLE_VALUE && IdentityOf(h, seen);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return known;
}
