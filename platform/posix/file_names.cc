// File names with readdir's entry types, so that only entries whose type is
// not known from the listing (links, unknown types) are looked at with
// fstatat.
#include "platform/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/native_ops.h"

int ListFileNames(const char* dir, void (*fn)(const char* name, void* context), void* context) {
  if (!dir || !fn) return 0;
  std::string dos(dir);
  while (dos.size() > 2 && dos.back() == '\\') dos.pop_back();  // "C:\UTIL\" lists C:\UTIL
  if (dos.size() == 3 && dos[1] == ':' && dos[2] == '\\') dos.resize(2);
  if (OnImageDrive(dos.c_str())) {
    const char* rest = nullptr;
    std::shared_ptr<const ImageDrive> drive = ImageDriveOfPath(dos.c_str(), &rest, true);
    std::shared_ptr<const ImageListing> image = drive ? drive->Listing(rest) : nullptr;
    if (!image) return 0;
    for (const FatEntry& e : image->listing.entries)
      if (!e.IsDirectory() && dos.size() + 1 + e.name.size() <= 259) fn(e.name.c_str(), context);
    return 1;
  }
  // A directory being listed right now was read whole when its listing
  // started: its entries serve again without reading the directory anew.
  const NativeListing* live = dos.empty() ? nullptr : NativeListingFind(dos.data(), dos.size());
  NativeListing* own = nullptr;
  if (!live) {
    std::string native;
    if (!DosPathToNative(dos.empty() ? "." : dos.c_str(), &native)) return 0;
    if (native.empty()) native = "/";
    own = NativeListingOpen(nullptr, native);
    if (!own) return 0;
  }
  const NativeListing* listing = live ? live : own;
  const std::size_t dir_len = dos.size();
  for (std::size_t i = 0; i < listing->offsets.size(); ++i) {
    const char* n = listing->names.data() + listing->offsets[i];
    const std::size_t len = std::strlen(n);
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    if (std::strchr(n, '\\') || dir_len + 1 + len > 259) continue;
    const unsigned char type = listing->types[i];
    bool regular = type == DT_REG;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st;
      regular = fstatat(listing->fd, n, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) fn(n, context);
  }
  NativeListingClose(own);
  return 1;
}
