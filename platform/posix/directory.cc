// W32Directory on opendir/readdir/fstatat.
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/case_twins.h"
#include "platform/directory_listing.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/native_ops.h"
#include "platform/wildcard.h"

// The open listing and what it knows about the current entry. The host
// directory is read whole when the listing starts (platform/posix/
// native_ops.h), so that files of it open relative to it while it is
// listed.
struct W32DirectoryListing : DirectoryEntry {
  NativeListing* host = nullptr;
  std::size_t next = 0;                     // the host entry to look at next
  bool all_names = false;                   // the mask is "*.*"
  unsigned long long identity[2] = {0, 0};  // a directory's device and inode
  std::vector<unsigned char> case_twins;    // per host entry: passed over for a twin (platform/case_twins.h)
  // On a disk image drive: the directory's listing and the next of its
  // entries, then of its passed-over entries, to look at.
  std::shared_ptr<const ImageListing> image;
  std::size_t image_next = 0;
};

DirectoryEntry* EntryOf(W32DirectoryListing* listing) { return listing; }

namespace {

// The last component of the pattern: what entry names must match.
const char* PatternMask(const char* pattern) {
  const char* last = std::strrchr(pattern, '\\');
  return last ? last + 1 : pattern;
}

}  // namespace

int W32Directory::StartListing() {
  char dir_name[260];
  Name(dir_name);
  // "C:" names the drive's root. An empty directory part comes from "\*.*",
  // the root of the current drive (the host's root, where the entries'
  // paths "\NAME" lead), or from a pattern too long to keep, which lists
  // nothing.
  if (!dir_name[0] && pattern[0] != '\\') return 0;
  listing = new (std::nothrow) W32DirectoryListing;
  if (!listing) return 0;
  if (OnImageDrive(dir_name)) {
    // A disk image drive: the volume's listing, never a host directory.
    const char* rest = nullptr;
    std::shared_ptr<const ImageDrive> drive = ImageDriveOfPath(dir_name, &rest, true);
    if (drive) listing->image = drive->Listing(rest);
  } else {
    OpenHostListing(dir_name);
  }
  if (!listing) return 0;
  if (!listing->host && !listing->image) {
    delete listing;
    listing = nullptr;
    return 0;
  }
  std::strcpy(listing->dir_name, dir_name);
  listing->dir_len = std::strlen(dir_name);
  if (listing->host) listing->listed_in = listing->host->fd;
  // "*.*" matches every name (platform/wildcard.h): no match per entry.
  listing->all_names = std::strcmp(PatternMask(pattern), "*.*") == 0;
  if (listing->host) {
    std::vector<const char*> names;
    names.reserve(listing->host->offsets.size());
    for (std::size_t at : listing->host->offsets) names.push_back(listing->host->names.data() + at);
    listing->case_twins = CaseTwinsPassedOver(names);
  }
  end = 0;
  FetchEntry();
  return 1;
}

// Opens the host directory dir_name into the listing (its host stays null
// when it cannot be opened); a directory that is not the one the parent's
// listing saw ends the listing and sets passed_over.
void W32Directory::OpenHostListing(const char* dir_name) {
  // A subdirectory met by the listing of its parent opens inside the
  // parent's open directory, never through a link, and only when it is the
  // directory that listing saw; anything else by its whole path.
  const char* leaf = nullptr;
  const int parent_fd = NativeListingDirectoryOf(dir_name, &leaf);
  if (has_identity) {
    if (directory_open_seam) directory_open_seam(dir_name);
    std::string native;
    const bool at_parent = parent_fd >= 0;
    if (!at_parent && !DosPathToNative(dir_name, &native)) native.clear();
    const int base = at_parent ? parent_fd : AT_FDCWD;
    const char* what = at_parent ? leaf : native.c_str();
    if (at_parent || !native.empty()) listing->host = NativeListingOpenAt(dir_name, base, what, identity);
    if (!listing->host) {
      // Something stands under the name, but not the directory listed.
      struct stat st;
      if ((at_parent || !native.empty()) && fstatat(base, what, &st, AT_SYMLINK_NOFOLLOW) == 0)
        passed_over = 1;
      delete listing;
      listing = nullptr;
      return;
    }
  } else if (parent_fd >= 0) {
    listing->host = NativeListingOpenAt(dir_name, parent_fd, leaf);
  }
  if (!listing->host) {
    std::string native;
    if (DosPathToNative(dir_name[0] ? dir_name : "\\", &native)) {
      if (native.empty()) native = "/";
      listing->host = NativeListingOpen(dir_name, native);
    }
  }
}

// Reads the next entry worth listing into the listing, or ends the listing.
// Only regular files and directories are delivered; devices, FIFOs and
// sockets are skipped without being opened, and a symbolic link is followed
// only to a regular file, so a walk can never loop through a linked
// directory. Names holding '\' (which would read as a separator) or too long
// for the path buffers are skipped rather than cut short.
void W32Directory::FetchEntry() {
  if (end || !listing) {
    end = 1;
    return;
  }
  if (listing->image) {
    FetchImageEntry();
    return;
  }
  if (!listing->host) {
    end = 1;
    return;
  }
  NativeListing& host = *listing->host;
  const std::size_t dir_len = listing->dir_len;
  const char* mask = PatternMask(pattern);
  while (listing->next < host.offsets.size()) {
    const std::size_t at = listing->next++;
    const char* n = host.names.data() + host.offsets[at];
    const std::size_t len = std::strlen(n);
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) {
      std::memcpy(listing->name, n, len + 1);
      listing->kind = 1;
      listing->size = 0;
      return;
    }
    // A name that holds '\' or makes a path too long for the buffers is
    // handed on as an entry that cannot be named, so that it is reported.
    // So is one whose DOS name another entry has (platform/case_twins.h).
    bool unnamed = std::strchr(n, '\\') || dir_len + 1 + len > kPathRoom || listing->case_twins[at];
    if (!listing->all_names && !WildcardMatch(mask, n)) continue;
    int is_dir = 0;
    long size = 0;
    if (host.types[at] == DT_DIR) {
      // The entry's own type: a directory, not a link to one. Its size is
      // never asked for, so it is not looked up.
      is_dir = 1;
    } else if (host.types[at] == DT_REG) {
      // A regular file by the entry's own type. Its size costs a status
      // query of its own here, so it is left to the first open or to
      // whoever asks for it.
      size = W32FileReadOnly::kSizeOnDemand;
    } else {
      struct stat st;
      if (fstatat(host.fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        if (fstatat(host.fd, n, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      }
      if (S_ISDIR(st.st_mode)) {
        is_dir = 1;
      } else if (!S_ISREG(st.st_mode)) {
        continue;
      } else {
        size = static_cast<long>(static_cast<unsigned long long>(st.st_size) & 0xFFFFFFFFull);
      }
    }
    if (is_dir && dir_len + 1 + len + sizeof kChildPattern - 1 > kPathRoom) unnamed = true;
    if (unnamed) {
      std::string native;
      if (!DosPathToNative(listing->dir_name[0] ? listing->dir_name : "\\", &native)) native.clear();
      if (native.empty() || native.back() != '/') native += '/';
      listing->SetUnnamed(native + n);
      return;
    }
    if (is_dir) {
      // What the walk must find when it opens the directory.
      struct stat st;
      if (fstatat(host.fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      listing->identity[0] = static_cast<unsigned long long>(st.st_dev);
      listing->identity[1] = static_cast<unsigned long long>(st.st_ino);
    }
    std::memcpy(listing->name, n, len + 1);
    listing->kind = is_dir;
    listing->size = size;
    return;
  }
  CloseListing();
  end = 1;
}

// The next entry of a disk image drive's listing: its files and
// directories, then the entries the volume passed over as damaged, which
// are handed on as entries that cannot be named, so that they are reported.
void W32Directory::FetchImageEntry() {
  const FatListing& fat = listing->image->listing;
  const std::size_t dir_len = listing->dir_len;
  const char* mask = PatternMask(pattern);
  while (listing->image_next < fat.entries.size() + fat.skipped.size()) {
    const std::size_t at = listing->image_next++;
    const bool skipped = at >= fat.entries.size();
    const std::string& n = skipped ? fat.skipped[at - fat.entries.size()].name : fat.entries[at].name;
    const bool is_dir = !skipped && fat.entries[at].IsDirectory();
    if (!skipped && !listing->all_names && !WildcardMatch(mask, n.c_str())) continue;
    const std::size_t room = is_dir ? kPathRoom - (sizeof kChildPattern - 1) : kPathRoom;
    if (skipped || dir_len + 1 + n.size() > room) {
      listing->SetUnnamed(std::string(listing->dir_name) + "\\" + n);
      return;
    }
    std::memcpy(listing->name, n.c_str(), n.size() + 1);
    listing->kind = is_dir ? 1 : 0;
    listing->size = is_dir ? 0 : static_cast<long>(fat.entries[at].size);
    return;
  }
  CloseListing();
  end = 1;
}

void W32Directory::CloseListing() {
  if (!listing) return;
  NativeListingClose(listing->host);
  delete listing;
  listing = nullptr;
}

// The listing saw the directory's device and inode when it delivered it.
bool W32Directory::CurrentIdentity(const char*, unsigned long long seen[2]) {
  seen[0] = listing->identity[0];
  seen[1] = listing->identity[1];
  return true;
}
