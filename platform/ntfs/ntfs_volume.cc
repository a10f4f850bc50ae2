#include "platform/ntfs/ntfs_volume.h"

#include <errno.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos_path_parts.h"
#include "platform/ntfs/ntfs_device.h"
#include "platform/ntfs/ntfs_names.h"
#include "platform/posix/native_ops.h"
#include "support/ascii_fold.h"

namespace {

// Names a directory may hold before its listing is taken for damage: a
// looping index cannot make the listing grow without end.
const size_t kMaxNames = 1u << 20;
// Directories whose records are remembered by path (about 100 bytes each).
const size_t kMaxDirectories = 1u << 17;
const int64_t kNtfsEpochToUnix = 11644473600LL;  // seconds from 1601 to 1970

std::string Upper(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return out;
}

// The library's messages would land on the terminal the run draws on; its
// failures come back to us as results instead.
void QuietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ntfs_log_set_handler(ntfs_log_handler_null); });
}

// The names of a directory's index, as the library hands them over.
struct IndexNames {
  std::vector<NtfsIndexName> names;
  bool too_many = false;
};

int Fill(void* context, const ntfschar* name, const int name_len, const int name_type, const s64,
         const MFT_REF mref, const unsigned) {
  IndexNames* out = static_cast<IndexNames*>(context);
  if (out->names.size() >= kMaxNames) {
    out->too_many = true;
    return -1;
  }
  NtfsIndexName n;
  n.units.resize(name_len > 0 ? static_cast<size_t>(name_len) : 0);
  for (size_t i = 0; i < n.units.size(); ++i) n.units[i] = le16_to_cpu(name[i]);
  n.space = name_type;
  n.record = MREF(mref);
  out->names.push_back(std::move(n));
  return 0;
}

// The DOS date and time (UTC, as the FAT reader gives them) of an NTFS
// time, 100 ns units from 1601.
void DosStamp(ntfs_time when, uint16_t* date, uint16_t* time_of_day) {
  const int64_t ticks = sle64_to_cpu(when);
  int64_t seconds = ticks / 10000000 - kNtfsEpochToUnix;
  if (ticks % 10000000 < 0) --seconds;
  *date = NativeDosDate(seconds);
  *time_of_day = 0;
  if (!*date) return;
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (gmtime_r(&t, &tm)) *time_of_day = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

class NtfsFile : public ImageVolumeFile {
 public:
  NtfsFile(const NtfsVolume& volume, uint64_t record) : volume_(volume), record_(record) {}
  int64_t Read(uint64_t offset, void* buf, size_t n) const override {
    return volume_.Read(record_, offset, buf, n);
  }

 private:
  const NtfsVolume& volume_;
  uint64_t record_;
};

}  // namespace

NtfsVolume::NtfsVolume(const BlockSource& source) {
  QuietLibrary();
  if (!LooksLikeNtfs(source)) {
    status_ = kNtfsOpenNotNtfs;
    reason_ = "it holds no NTFS boot sector";
    return;
  }
  device_.reset(new NtfsDevice(source));
  if (!device_->device()) {
    status_ = kNtfsOpenNoMemory;
    reason_ = "out of memory";
    return;
  }
  std::lock_guard<std::mutex> lock(library_);
  errno = 0;
  volume_ = ntfs_device_mount(device_->device(), NTFS_MNT_RDONLY);
  if (!volume_) {
    const int e = errno;
    status_ = e == ENOMEM ? kNtfsOpenNoMemory : kNtfsOpenDamaged;
    reason_ = e ? std::strerror(e) : "the library refuses it";
    return;
  }
  device_->Released();  // the volume's from now on: ntfs_umount frees it
  if (ntfs_volume_get_free_space(volume_) == 0 && volume_->free_clusters >= 0)
    free_bytes_ = static_cast<uint64_t>(volume_->free_clusters) * volume_->cluster_size;
  if (volume_->nr_clusters > 0)
    total_bytes_ = static_cast<uint64_t>(volume_->nr_clusters) * volume_->cluster_size;
  CheckWritable();
  status_ = kNtfsOpenOk;
}

NtfsVolume::~NtfsVolume() {
  std::lock_guard<std::mutex> lock(library_);
  if (volume_) ntfs_umount(volume_, FALSE);
}

// What keeps a repair from writing: a hibernated Windows, a journal with
// changes not yet applied, the dirty flag. Called with the lock held.
void NtfsVolume::CheckWritable() {
  errno = 0;
  if (ntfs_volume_check_hiberfile(volume_, 0) != 0 && errno == EPERM) {
    refusal_ = kVolumeHibernated;
    return;
  }
  bool clean = false;
  if (ntfs_inode* log = ntfs_inode_open(volume_, FILE_LogFile)) {
    if (ntfs_attr* na = ntfs_attr_open(log, AT_DATA, AT_UNNAMED, 0)) {
      RESTART_PAGE_HEADER* rp = nullptr;
      clean = ntfs_check_logfile(na, &rp) && ntfs_is_logfile_clean(na, rp);
      std::free(rp);
      ntfs_attr_close(na);
    }
    ntfs_inode_close(log);
  }
  if (!clean) {
    refusal_ = kVolumeUncleanJournal;
    return;
  }
  if (volume_->flags & VOLUME_IS_DIRTY) refusal_ = kVolumeDirty;
}

int NtfsVolume::ListRecord(uint64_t record, FatListing* out) const {
  out->entries.clear();
  out->skipped.clear();
  std::lock_guard<std::mutex> lock(library_);
  ntfs_inode* dir = ntfs_inode_open(volume_, record);
  if (!dir) return 0;
  IndexNames index;
  s64 pos = 0;
  const bool is_dir = (dir->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0;
  const int read = is_dir ? ntfs_readdir(dir, &pos, &index, Fill) : -1;
  ntfs_inode_close(dir);
  if (!is_dir || read != 0 || index.too_many) return 0;

  for (const NtfsListedName& n : NtfsListedNames(index.names, kFatUtf8)) {
    FatSkipped skipped;
    skipped.name = n.name;
    skipped.problem = n.problem;
    if (skipped.problem != kFatProblemNone) {
      out->skipped.push_back(skipped);
      continue;
    }
    const uint64_t child = index.names[n.index].record;
    ntfs_inode* ni = ntfs_inode_open(volume_, child);
    if (!ni) {
      skipped.problem = kFatReadFailed;
      out->skipped.push_back(skipped);
      continue;
    }
    FatEntry e;
    e.name = n.name;
    e.short_name = n.short_name;
    const bool directory = (ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0;
    const uint32_t flags = le32_to_cpu(ni->flags);
    const bool reparse = (flags & le32_to_cpu(FILE_ATTR_REPARSE_POINT)) != 0;
    e.attributes = static_cast<uint8_t>(flags & (kFatReadOnly | kFatHidden | kFatSystem | kFatArchive));
    if (directory) e.attributes |= kFatDirectory;
    e.size = directory || ni->data_size < 0 ? 0 : static_cast<uint32_t>(ni->data_size);
    DosStamp(ni->last_data_change_time, &e.date, &e.time);
    e.record = child;
    ntfs_inode_close(ni);
    if (reparse) {
      // A link or junction: a directory is not followed (as the walk
      // treats directory links), a file's data is elsewhere.
      if (!directory) {
        skipped.problem = kFatReadFailed;
        out->skipped.push_back(skipped);
      }
      continue;
    }
    out->entries.push_back(std::move(e));
  }
  return 1;
}

uint64_t NtfsVolume::DirectoryRecord(const std::string& upper_path) const {
  if (upper_path.empty()) return FILE_root;
  {
    std::lock_guard<std::mutex> lock(directories_mutex_);
    auto it = directories_.find(upper_path);
    if (it != directories_.end()) return it->second;
  }
  // Not listed yet: found from its parent's listing.
  const std::string::size_type cut = upper_path.rfind('\\');
  const std::string parent = upper_path.substr(0, cut);
  FatListing listing;
  const uint64_t parent_record = DirectoryRecord(parent);
  if (!parent_record || !ListRecord(parent_record, &listing)) return 0;
  const std::string leaf = upper_path.substr(cut + 1);
  for (const FatEntry& e : listing.entries)
    if (e.IsDirectory() && (Upper(e.name) == leaf || Upper(e.short_name) == leaf)) return e.record;
  return 0;
}

namespace {

// "\A\B" in upper case, '.' and '..' resolved; "" the root.
std::string PathKey(const char* path) {
  std::string key;
  for (const std::string& part : DosPathParts(path)) key += "\\" + Upper(part);
  return key;
}

}  // namespace

int NtfsVolume::List(const char* path, FatListing* out) const {
  if (!valid()) return 0;
  const std::string key = PathKey(path);
  const uint64_t record = DirectoryRecord(key);
  if (!record || !ListRecord(record, out)) return 0;
  std::lock_guard<std::mutex> lock(directories_mutex_);
  if (directories_.size() > kMaxDirectories) directories_.clear();
  for (const FatEntry& e : out->entries)
    if (e.IsDirectory()) {
      directories_[key + "\\" + Upper(e.name)] = e.record;
      directories_[key + "\\" + Upper(e.short_name)] = e.record;
    }
  return 1;
}

int NtfsVolume::Lookup(const char* path, FatEntry* out) const {
  if (!valid()) return 0;
  const std::string key = PathKey(path);
  if (key.empty()) {
    *out = FatEntry();
    out->attributes = kFatDirectory;
    out->record = FILE_root;
    return 1;
  }
  const std::string::size_type cut = key.rfind('\\');
  FatListing listing;
  if (!List(key.substr(0, cut).c_str(), &listing)) return 0;
  const std::string leaf = key.substr(cut + 1);
  for (const FatEntry& e : listing.entries)
    if (Upper(e.name) == leaf || Upper(e.short_name) == leaf) {
      *out = e;
      return 1;
    }
  return 0;
}

std::unique_ptr<ImageVolumeFile> NtfsVolume::OpenFile(const FatEntry& entry) const {
  if (!valid() || entry.IsDirectory() || entry.record < FILE_first_user) return nullptr;
  return std::unique_ptr<ImageVolumeFile>(new NtfsFile(*this, entry.record));
}

int64_t NtfsVolume::Read(uint64_t record, uint64_t offset, void* buf, size_t n) const {
  std::lock_guard<std::mutex> lock(library_);
  ntfs_inode* ni = ntfs_inode_open(volume_, record);
  if (!ni) return -1;
  int64_t got = -1;
  if (ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0)) {
    if (offset >= static_cast<uint64_t>(na->data_size < 0 ? 0 : na->data_size)) {
      got = 0;
    } else {
      uint64_t want = static_cast<uint64_t>(na->data_size) - offset;
      if (want > n) want = n;
      got = ntfs_attr_pread(na, static_cast<s64>(offset), static_cast<s64>(want), buf);
      if (got < 0) got = -1;
    }
    ntfs_attr_close(na);
  }
  ntfs_inode_close(ni);
  return got;
}
