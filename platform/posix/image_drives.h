// Drive letters on partitions of disk images (SENTRINE_DRIVES "C=0x80#1",
// the disk mapped in SENTRINE_DISKS): the FAT or NTFS volume that the back end's
// File, ThreadFile, W32Directory and drive functions use for a path on such
// a letter, in place of a host directory. Read only.
//
// A drive's volume is opened once and kept while the image file stays the
// same (device, inode, size and change time, checked at every look-up), so
// that the walk and the reading threads share one descriptor, one FAT and
// one cache of directory listings; a changed image is opened afresh, and
// objects that hold the old volume keep reading it.
//
// The listing cache holds the directories listed last, at most
// kImageListingCacheEntries entries in all (the newest listing is always
// kept): a file opened after its directory was listed is found without
// reading the directories of its path again, and a directory listed after
// its parent is found by its entry there.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/image/block_window.h"
#include "platform/image/disk_container.h"
#include "platform/image/fat_volume.h"
#include "platform/posix/image_volume.h"

const std::size_t kImageListingCacheEntries = 1u << 17;

// A directory's listing, with its names indexed (ASCII upper case, long
// and 8.3 names both) when a file of it is first looked up: the walk's
// planning thread lists, the reading threads look up.
class ImageListing {
 public:
  FatListing listing;
  std::vector<uint32_t> place;  // where the directory is on the volume (FatVolume::Locate)
  // The entry of that name (the first in the listing whose long or 8.3
  // name it is); null when there is none. Any thread.
  const FatEntry* Entry(const std::string& upper_name) const;

 private:
  mutable std::once_flag indexed_;
  // The entries' positions in the order of their upper-cased names, and
  // of their 8.3 names.
  mutable std::vector<uint32_t> by_name_, by_short_name_;
};

class ImageDrive {
 public:
  // The volume on partition (0 the whole disk) of disk: NTFS when its boot
  // sector says so, else FAT. *problem says why it is not one when this
  // answers null (NOT_NTFS with *ntfs_reason the library's reason,
  // NO_NTFS in a build without the NTFS library).
  enum Problem { OK, NO_DISK, CONTAINER, NO_PARTITION, NOT_FAT, NOT_NTFS, NO_NTFS };
  // image_fd, when known, is the descriptor disk reads its image with: the
  // drive's files check the image's identity by it, without a look-up of
  // its path.
  static std::unique_ptr<ImageDrive> Open(std::unique_ptr<ImageDisk> disk, unsigned partition,
                                          Problem* problem, FatOpenStatus* fat_status, int image_fd = -1,
                                          std::string* ntfs_reason = nullptr);
  ImageDrive(const ImageDrive&) = delete;
  ImageDrive& operator=(const ImageDrive&) = delete;

  const ImageVolume& volume() const { return *volume_; }
  uint64_t first_sector() const { return partition_->start() / 512; }
  int image_fd() const { return image_fd_; }
  // The entry at rest (what follows "X:" in a DOS path; "" or "\" the
  // root); 0 when there is none.
  int Find(const char* rest, FatEntry* out) const;
  // The listing of the directory at rest; null when it names none.
  std::shared_ptr<const ImageListing> Listing(const char* rest) const;

 private:
  ImageDrive() = default;
  std::shared_ptr<const ImageListing> ListingOf(const std::string& key) const;
  std::shared_ptr<const ImageListing> CachedListing(const std::string& key) const;

  uint64_t id_ = 0;  // unique in the process, for the threads' memo of their last listing
  int image_fd_ = -1;
  std::unique_ptr<ImageDisk> disk_;
  std::unique_ptr<BlockWindow> partition_;
  std::unique_ptr<ImageVolume> volume_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::shared_ptr<const ImageListing>> listings_;
  mutable std::deque<std::string> listed_;  // keys of listings_, oldest first
  mutable std::size_t cached_entries_ = 0;
};

// Keeps a drive opened elsewhere (the terminal program's mapping) as the
// open volume of partition of the image file native, so that the run does
// not read its FAT again.
void KeepImageDrive(const std::string& native, unsigned partition, std::shared_ptr<const ImageDrive> drive);
// The drive for letter when SENTRINE_DRIVES maps it onto a partition whose
// volume reads; null otherwise. A thread asking for the drive it was
// answered last checks that the image is still the same by the drive's own
// descriptor (a change in place); with check_path, by the image's path as
// well (another file put in its place): listings ask so, files need not.
std::shared_ptr<const ImageDrive> ImageDriveOf(char letter, bool check_path = false);
// The same for the drive of a DOS path "X:...", with *rest where the path
// after "X:" starts.
std::shared_ptr<const ImageDrive> ImageDriveOfPath(const char* path, const char** rest,
                                                   bool check_path = false);
// Nonzero when path is on a letter mapped onto a partition, whether or not
// its volume reads: such a path never reaches the host's files.
int OnImageDrive(const char* path);
// The host path of the image a letter's partition is on; false when the
// letter is not on one.
bool ImageDrivePath(char letter, std::string* native);

// A file of an image drive open for reading: its entry and its runs.
struct ImageOpen {
  std::shared_ptr<const ImageDrive> drive;
  FatEntry entry;
  std::unique_ptr<ImageVolumeFile> file;
};

// The entry at a DOS path on an image drive; 0 when there is none.
int ImageEntryOf(const char* dos_path, FatEntry* out);
// Opens the file at a DOS path on an image drive; null when it is no file of
// the volume (a directory, a missing name, a damaged chain).
ImageOpen* ImageOpenFile(const char* dos_path);
// OpenRead of a File object on an image drive: opens the file into *image
// and sets the end the open saw and a size not yet known. 1 when it opened.
int ImageOpenRead(const char* dos_path, ImageOpen** image, unsigned long long* open_end, unsigned long* size,
                  bool* size_known);
// Copies up to n bytes from offset at; answers the count (0 at the end or
// when the image refuses the read).
std::size_t ImageRead(const ImageOpen& open, unsigned long long at, void* buf, std::size_t n);
