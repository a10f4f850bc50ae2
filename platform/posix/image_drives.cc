#include "platform/posix/image_drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/image/partition_map.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/image_file.h"
#include "platform/posix/sector_map.h"
#ifdef SENTRINE_NTFS
#include "platform/ntfs/ntfs_volume.h"
#endif
#include "support/ascii_fold.h"

namespace {

// The key of the listing of rest: its components in upper case, each
// after a backslash ("\A\B", "" the root), with "." and ".." resolved and
// empty components dropped as on DOS (dos_path_parts.h), in one pass.
std::string Key(const char* rest) {
  std::string key;
  for (const char* p = rest ? rest : ""; *p;) {
    if (*p == '\\' || *p == '/') {
      ++p;
      continue;
    }
    const char* end = p;
    while (*end && *end != '\\' && *end != '/') ++end;
    const std::size_t n = std::size_t(end - p);
    if (n == 2 && p[0] == '.' && p[1] == '.') {
      const std::string::size_type cut = key.rfind('\\');
      key.resize(cut == std::string::npos ? 0 : cut);
    } else if (!(n == 1 && p[0] == '.')) {
      key += '\\';
      for (; p < end; ++p) key += static_cast<char>(AsciiUpper(static_cast<unsigned char>(*p)));
    }
    p = end;
  }
  return key;
}

// What identifies the image file's contents: a file changed in place (by
// mtools, say) gets a new change time.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec changed {};
  bool operator==(const Identity& o) const {
    return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

bool IdentityOfStatus(const struct stat& st, Identity* out) {
  out->device = st.st_dev;
  out->inode = st.st_ino;
  out->size = st.st_size;
  out->changed = st.st_ctim;
  return true;
}

bool IdentityOf(const std::string& native, Identity* out) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && IdentityOfStatus(st, out);
}

bool IdentityOfDescriptor(int fd, Identity* out) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && IdentityOfStatus(st, out);
}

struct OpenDrive {
  std::string native;
  unsigned partition;
  Identity identity;
  std::shared_ptr<const ImageDrive> drive;
};

std::mutex open_drives_mutex;
std::vector<OpenDrive>& OpenDrives() {
  static std::vector<OpenDrive>* drives = new std::vector<OpenDrive>;  // lives as long as the process
  return *drives;
}

// One open volume a partition: the one for an image since changed goes.
// Called with open_drives_mutex held.
void Keep(const std::string& native, unsigned partition, const Identity& identity,
          std::shared_ptr<const ImageDrive> drive) {
  std::vector<OpenDrive>& drives = OpenDrives();
  for (auto it = drives.begin(); it != drives.end(); ++it)
    if (it->native == native && it->partition == partition) {
      drives.erase(it);
      break;
    }
  drives.push_back(OpenDrive{native, partition, identity, std::move(drive)});
}

}  // namespace

void KeepImageDrive(const std::string& native, unsigned partition, std::shared_ptr<const ImageDrive> drive) {
  Identity identity;
  if (!IdentityOf(native, &identity)) return;
  std::lock_guard<std::mutex> lock(open_drives_mutex);
  Keep(native, partition, identity, std::move(drive));
}

std::unique_ptr<ImageDrive> ImageDrive::Open(std::unique_ptr<ImageDisk> disk, unsigned partition,
                                             Problem* problem, FatOpenStatus* fat_status, int image_fd,
                                             std::string* ntfs_reason) {
  *fat_status = kFatOpenOk;
  if (!disk) {
    *problem = NO_DISK;
    return nullptr;
  }
  PartitionMap map;
  ReadPartitionMap(*disk, &map);
  const Partition* p = FindPartition(map, partition);
  if (!p) {
    *problem = NO_PARTITION;
    return nullptr;
  }
  static std::atomic<uint64_t> drives_made{0};
  std::unique_ptr<ImageDrive> drive(new ImageDrive);
  drive->id_ = ++drives_made;
  drive->image_fd_ = image_fd;
  drive->disk_ = std::move(disk);
  drive->partition_.reset(
      new BlockWindow(*drive->disk_, p->first_sector * kSectorBytes, p->sectors * kSectorBytes));
  if (LooksLikeNtfs(*drive->partition_)) {
#ifdef SENTRINE_NTFS
    std::unique_ptr<NtfsVolume> ntfs(new NtfsVolume(*drive->partition_));
    if (!ntfs->valid()) {
      if (ntfs_reason) *ntfs_reason = ntfs->reason();
      *problem = NOT_NTFS;
      return nullptr;
    }
    drive->volume_ = std::move(ntfs);
#else
    *problem = NO_NTFS;
    return nullptr;
#endif
  } else {
    std::unique_ptr<FatVolume> fat(new FatVolume(*drive->partition_, kFatUtf8));
    *fat_status = fat->status();
    if (!fat->valid()) {
      *problem = NOT_FAT;
      return nullptr;
    }
    drive->volume_.reset(new FatImageVolume(std::move(fat)));
  }
  *problem = OK;
  return drive;
}

std::shared_ptr<const ImageListing> ImageDrive::ListingOf(const std::string& key) const {
  // The listing a thread used last: the files of one directory are opened
  // one after the other.
  struct LastListing {
    uint64_t drive = 0;
    std::string key;
    std::shared_ptr<const ImageListing> listing;
  };
  thread_local LastListing last;
  if (last.drive == id_ && last.key == key) return last.listing;
  std::shared_ptr<const ImageListing> found = CachedListing(key);
  if (found) {
    last.drive = id_;
    last.key = key;
    last.listing = found;
  }
  return found;
}

std::shared_ptr<const ImageListing> ImageDrive::CachedListing(const std::string& key) const {
  const std::string::size_type cut = key.rfind('\\');
  std::shared_ptr<const ImageListing> parent;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = listings_.find(key);
    if (it != listings_.end()) return it->second;
    if (cut != std::string::npos) {
      auto up = listings_.find(key.substr(0, cut));
      if (up != listings_.end()) parent = up->second;
    }
  }
  // The walk lists a directory after its parent: the directory is found by
  // its entry there, without a walk from the root.
  std::shared_ptr<ImageListing> made(new ImageListing);
  const FatEntry* dir = parent ? parent->Entry(key.substr(cut + 1)) : nullptr;
  if (dir) {
    if (!dir->IsDirectory()) return nullptr;
    volume_->Descend(parent->place, *dir, &made->place);
  } else if (!volume_->Locate(key.empty() ? "\\" : key.c_str(), &made->place)) {
    return nullptr;
  }
  if (!volume_->ListAt(made->place, &made->listing)) return nullptr;
  const std::vector<FatEntry>& entries = made->listing.entries;
  std::lock_guard<std::mutex> lock(mutex_);
  if (listings_.emplace(key, made).second) {
    listed_.push_back(key);
    cached_entries_ += entries.size();
    while (cached_entries_ > kImageListingCacheEntries && listed_.size() > 1) {
      auto oldest = listings_.find(listed_.front());
      cached_entries_ -= oldest->second->listing.entries.size();
      listings_.erase(oldest);
      listed_.pop_front();
    }
  }
  return made;
}

std::shared_ptr<const ImageListing> ImageDrive::Listing(const char* rest) const {
  return ListingOf(Key(rest));
}

int ImageDrive::Find(const char* rest, FatEntry* out) const {
  const std::string key = Key(rest);
  if (key.empty()) return volume_->Lookup("\\", out);
  const std::string::size_type cut = key.rfind('\\');
  std::shared_ptr<const ImageListing> dir = ListingOf(key.substr(0, cut));
  if (!dir) return 0;
  const FatEntry* entry = dir->Entry(key.substr(cut + 1));
  if (!entry) return 0;
  *out = *entry;
  return 1;
}

namespace {

// a against b, both upper-cased, as memcmp orders them.
int CompareUpper(const std::string& a, const std::string& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = AsciiUpper(static_cast<unsigned char>(a[i]));
    const unsigned char y = AsciiUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The positions of entries sorted by the name that field picks (upper-
// cased), the first of equal names first.
std::vector<uint32_t> SortedBy(const std::vector<FatEntry>& entries, std::string FatEntry::*field) {
  std::vector<uint32_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    return CompareUpper(entries[x].*field, entries[y].*field) < 0;
  });
  return order;
}

// The first position in order whose entry's name is upper_name; -1 when none.
long FirstNamed(const std::vector<FatEntry>& entries, const std::vector<uint32_t>& order,
                std::string FatEntry::*field, const std::string& upper_name) {
  auto it = std::lower_bound(
      order.begin(), order.end(), upper_name,
      [&](uint32_t x, const std::string& name) { return CompareUpper(entries[x].*field, name) < 0; });
  return it != order.end() && CompareUpper(entries[*it].*field, upper_name) == 0 ? long(*it) : -1;
}

}  // namespace

const FatEntry* ImageListing::Entry(const std::string& upper_name) const {
  const std::vector<FatEntry>& entries = listing.entries;
  std::call_once(indexed_, [&] {
    by_name_ = SortedBy(entries, &FatEntry::name);
    by_short_name_ = SortedBy(entries, &FatEntry::short_name);
  });
  // The first entry with either name, as a walk through the listing finds it.
  const long by_name = FirstNamed(entries, by_name_, &FatEntry::name, upper_name);
  const long by_short = FirstNamed(entries, by_short_name_, &FatEntry::short_name, upper_name);
  const long at = by_name < 0 ? by_short : by_short < 0 ? by_name : std::min(by_name, by_short);
  return at < 0 ? nullptr : &entries[std::size_t(at)];
}

bool ImageDrivePath(char letter, std::string* native) {
  unsigned disk, partition;
  SectorDrive map;
  if (!DrivePartition(letter, &disk, &partition) || !FindSectorDrive(static_cast<unsigned char>(disk), &map))
    return false;
  *native = map.path;
  return true;
}

namespace {

// The drive a thread was answered last, with what it was answered for: the
// walk and each reading thread ask for one drive many times in a row.
struct LastDrive {
  char letter = 0;
  std::string drives, disks;  // SENTRINE_DRIVES and SENTRINE_DISKS then
  std::string native;
  Identity identity;
  std::shared_ptr<const ImageDrive> drive;
};

const char* EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The drive of letter, from the process's open drives or opened now, with
// the identity and path of its image.
std::shared_ptr<const ImageDrive> OpenDriveOf(char letter, Identity* identity_out, std::string* native) {
  unsigned disk, partition;
  SectorDrive map;
  Identity identity;
  if (!DrivePartition(letter, &disk, &partition) ||
      !FindSectorDrive(static_cast<unsigned char>(disk), &map) || !IdentityOf(map.path, &identity))
    return nullptr;
  *identity_out = identity;
  *native = map.path;
  std::lock_guard<std::mutex> lock(open_drives_mutex);
  std::vector<OpenDrive>& drives = OpenDrives();
  for (const OpenDrive& d : drives)
    if (d.native == map.path && d.partition == partition && d.identity == identity) return d.drive;
  ImageContainer container;
  ImageDrive::Problem problem;
  FatOpenStatus status;
  int fd = -1;
  std::unique_ptr<ImageDisk> image = OpenImageDisk(map.path, &container, &fd);
  std::shared_ptr<const ImageDrive> drive(
      ImageDrive::Open(std::move(image), partition, &problem, &status, fd).release());
  // A partition that is no volume is remembered as such until the image
  // changes, so that it is not read again at every look-up.
  Keep(map.path, partition, identity, drive);
  return drive;
}

}  // namespace

std::shared_ptr<const ImageDrive> ImageDriveOf(char letter, bool check_path) {
  thread_local LastDrive last;
  const char upper = static_cast<char>(AsciiUpper(static_cast<unsigned char>(letter)));
  // Compared without copies: asked for at every file operation.
  const char* drives = EnvText("SENTRINE_DRIVES");
  const char* disks = EnvText("SENTRINE_DISKS");
  Identity identity;
  if (last.drive && last.letter == upper && last.drives == drives && last.disks == disks) {
    const bool same = check_path || last.drive->image_fd() < 0
                          ? IdentityOf(last.native, &identity)
                          : IdentityOfDescriptor(last.drive->image_fd(), &identity);
    if (same && identity == last.identity) return last.drive;
  }
  std::shared_ptr<const ImageDrive> drive = OpenDriveOf(letter, &identity, &last.native);
  last.letter = upper;
  last.drives = drives;
  last.disks = disks;
  last.identity = identity;
  last.drive = drive;
  return drive;
}

std::shared_ptr<const ImageDrive> ImageDriveOfPath(const char* path, const char** rest, bool check_path) {
  if (!HasDriveLetter(path)) return nullptr;
  *rest = path + 2;
  return ImageDriveOf(path[0], check_path);
}

int OnImageDrive(const char* path) {
  if (!HasDriveLetter(path)) return 0;
  // Asked for every path a file or listing uses: the letters on partitions
  // are worked out again only when SENTRINE_DRIVES is another text.
  thread_local std::string drives_seen;
  thread_local bool seen = false;
  thread_local uint32_t on_partitions = 0;
  const char* drives = std::getenv("SENTRINE_DRIVES");
  const std::string now = drives ? drives : "";
  if (!seen || now != drives_seen) {
    on_partitions = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      unsigned disk, partition;
      if (DrivePartition(letter, &disk, &partition)) on_partitions |= 1u << (letter - 'A');
    }
    drives_seen = now;
    seen = true;
  }
  return (on_partitions >> (AsciiUpper(static_cast<unsigned char>(path[0])) - 'A')) & 1u;
}

int ImageEntryOf(const char* dos_path, FatEntry* out) {
  const char* rest = nullptr;
  std::shared_ptr<const ImageDrive> drive = ImageDriveOfPath(dos_path, &rest);
  return drive && drive->Find(rest, out);
}

ImageOpen* ImageOpenFile(const char* dos_path) {
  const char* rest = nullptr;
  std::shared_ptr<const ImageDrive> drive = ImageDriveOfPath(dos_path, &rest);
  if (!drive) return nullptr;
  std::unique_ptr<ImageOpen> open(new ImageOpen);
  if (!drive->Find(rest, &open->entry) || open->entry.IsDirectory()) return nullptr;
  open->file = drive->volume().OpenFile(open->entry);
  if (!open->file) return nullptr;
  open->drive = std::move(drive);
  return open.release();
}

int ImageOpenRead(const char* dos_path, ImageOpen** image, unsigned long long* open_end, unsigned long* size,
                  bool* size_known) {
  *image = ImageOpenFile(dos_path);
  if (!*image) return 0;
  *open_end = (*image)->entry.size;
  if (!*size_known) {
    *size = (*image)->entry.size;
    *size_known = true;
  }
  return 1;
}

std::size_t ImageRead(const ImageOpen& open, unsigned long long at, void* buf, std::size_t n) {
  const int64_t got = open.file->Read(at, buf, n);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}
