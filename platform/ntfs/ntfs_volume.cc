#include "platform/ntfs/ntfs_volume.h"

#include <errno.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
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
// Files described by a listing and not opened yet (some 100 bytes each
// beyond their runs, or their data when it lies in their record, at most a
// record's size).
const size_t kMaxDescribed = 1u << 14;
const int64_t kNtfsEpochToUnix = 11644473600LL;  // seconds from 1601 to 1970

std::string Upper(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return out;
}

// A flags field of the volume's, as the number stored: the library types
// them as enumerations, which a hostile volume's values need not fit.
template <typename T>
uint32_t Bits(const T& field) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4, "a 16- or 32-bit field");
  if (sizeof(T) == 2) {
    uint16_t v;
    std::memcpy(&v, &field, sizeof v);
    return le16_to_cpu(v);
  }
  uint32_t v;
  std::memcpy(&v, &field, sizeof v);
  return le32_to_cpu(v);
}

// Whether an MFT record is a directory's (its flags read as stored: the
// record is packed, and hostile).
bool RecordIsDirectory(const MFT_RECORD* record) {
  uint16_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(record) + offsetof(MFT_RECORD, flags), sizeof v);
  return (le16_to_cpu(v) & le16_to_cpu(MFT_RECORD_IS_DIRECTORY)) != 0;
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

// A file whose data the library can only give: compressed or encrypted,
// read through it under the volume's lock.
class NtfsLibraryFile : public ImageVolumeFile {
 public:
  NtfsLibraryFile(const NtfsVolume& volume, uint64_t record) : volume_(volume), record_(record) {}
  int64_t Read(uint64_t offset, void* buf, size_t n) const override {
    return volume_.Read(record_, offset, buf, n);
  }

 private:
  const NtfsVolume& volume_;
  uint64_t record_;
};

}  // namespace

// Where a file's data is: in its record (held here) or in runs of
// clusters; or only the library can give it (compressed or encrypted).
struct NtfsFileData {
  struct Run {
    uint64_t vcn, lcn, clusters;  // lcn kHole for a hole
  };
  static constexpr uint64_t kHole = ~0ull;
  bool library = false;
  uint32_t cluster_size = 0;
  uint64_t size = 0, initialized = 0;
  std::vector<Run> runs;
  std::string resident;
};

namespace {

// A file read straight from the partition without the library, so that the
// reading threads never wait for each other. Its runs were checked against
// the volume when it was described; holes read as zeros, and so do the
// bytes between the initialized size and the size.
class NtfsRunFile : public ImageVolumeFile {
 public:
  NtfsRunFile(const BlockSource& source, std::shared_ptr<const NtfsFileData> data)
      : source_(source), d_(std::move(data)) {}

  int64_t Read(uint64_t offset, void* buf, size_t n) const override {
    const NtfsFileData& d = *d_;
    if (offset >= d.size) return 0;
    if (n > d.size - offset) n = static_cast<size_t>(d.size - offset);
    unsigned char* out = static_cast<unsigned char*>(buf);
    if (d.runs.empty()) {
      if (offset + n > d.resident.size()) return -1;
      std::memcpy(out, d.resident.data() + offset, n);
      return static_cast<int64_t>(n);
    }
    const uint64_t cs = d.cluster_size;
    size_t done = 0;
    while (done < n) {
      const uint64_t at = offset + done;
      const uint64_t vcn = at / cs;
      // The run holding vcn: the last one starting at or before it.
      size_t lo = 0, hi = d.runs.size();
      while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        (d.runs[mid].vcn <= vcn ? lo : hi) = mid;
      }
      const NtfsFileData::Run& r = d.runs[lo];
      if (vcn < r.vcn || vcn - r.vcn >= r.clusters) return -1;  // not mapped: damaged
      const uint64_t run_end = (r.vcn + r.clusters) * cs;
      size_t chunk = n - done;
      if (chunk > run_end - at) chunk = static_cast<size_t>(run_end - at);
      if (r.lcn == NtfsFileData::kHole) {
        std::memset(out + done, 0, chunk);
      } else if (!source_.ReadAt(r.lcn * cs + (at - r.vcn * cs), out + done, chunk)) {
        return -1;
      }
      done += chunk;
    }
    const uint64_t initialized = d.initialized < d.size ? d.initialized : d.size;
    if (offset + n > initialized) {
      const uint64_t from = offset > initialized ? offset : initialized;
      std::memset(out + (from - offset), 0, static_cast<size_t>(offset + n - from));
    }
    return static_cast<int64_t>(n);
  }

 private:
  const BlockSource& source_;
  std::shared_ptr<const NtfsFileData> d_;
};

// The runs of a non-resident attribute, checked: in order from cluster 0,
// inside the volume's clusters. False for a runlist that is not sound.
bool CheckedRuns(const runlist_element* rl, uint64_t volume_clusters, uint64_t needed_clusters,
                 std::vector<NtfsFileData::Run>* out) {
  uint64_t next = 0;
  for (; rl && rl->length > 0; ++rl) {
    if (rl->vcn < 0 || static_cast<uint64_t>(rl->vcn) != next) return false;
    const uint64_t clusters = static_cast<uint64_t>(rl->length);
    if (clusters > volume_clusters) return false;
    NtfsFileData::Run run{next, NtfsFileData::kHole, clusters};
    if (rl->lcn >= 0) {
      if (static_cast<uint64_t>(rl->lcn) > volume_clusters - clusters) return false;
      run.lcn = static_cast<uint64_t>(rl->lcn);
    } else if (rl->lcn != LCN_HOLE) {
      return false;
    }
    out->push_back(run);
    next += clusters;
  }
  return next >= needed_clusters && !out->empty();
}

// Where the unnamed data of the open file ni is; null when it cannot be
// read (a runlist that is not sound, a read that fails). Called with the
// volume's lock held.
std::shared_ptr<const NtfsFileData> Describe(ntfs_volume* volume, ntfs_inode* ni) {
  ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
  if (!na) return nullptr;
  std::shared_ptr<NtfsFileData> d(new NtfsFileData);
  d->cluster_size = volume->cluster_size;
  d->size = na->data_size > 0 ? static_cast<uint64_t>(na->data_size) : 0;
  d->initialized = na->initialized_size > 0 ? static_cast<uint64_t>(na->initialized_size) : 0;
  bool ok = true;
  if (Bits(na->data_flags) & (le16_to_cpu(ATTR_COMPRESSION_MASK) | le16_to_cpu(ATTR_IS_ENCRYPTED))) {
    d->library = true;
  } else if (!NAttrNonResident(na)) {
    d->initialized = d->size;
    d->resident.resize(static_cast<size_t>(d->size <= volume->mft_record_size ? d->size : 0));
    ok = d->size <= volume->mft_record_size &&
         (d->size == 0 ||
          ntfs_attr_pread(na, 0, static_cast<s64>(d->size), &d->resident[0]) == static_cast<s64>(d->size));
  } else if (d->size) {
    const uint64_t cs = volume->cluster_size;
    ok = ntfs_attr_map_whole_runlist(na) == 0 &&
         CheckedRuns(na->rl, static_cast<uint64_t>(volume->nr_clusters), (d->size + cs - 1) / cs, &d->runs);
  }
  ntfs_attr_close(na);
  return ok ? d : nullptr;
}

}  // namespace

NtfsVolume::NtfsVolume(const BlockSource& source) : source_(source) {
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
  const bool is_dir = RecordIsDirectory(dir->mrec);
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
    const bool directory = RecordIsDirectory(ni->mrec);
    const uint32_t flags = Bits(ni->flags);
    const bool reparse = (flags & le32_to_cpu(FILE_ATTR_REPARSE_POINT)) != 0;
    e.attributes = static_cast<uint8_t>(flags & (kFatReadOnly | kFatHidden | kFatSystem | kFatArchive));
    if (directory) e.attributes |= kFatDirectory;
    e.size = directory || ni->data_size < 0 ? 0 : static_cast<uint32_t>(ni->data_size);
    DosStamp(ni->last_data_change_time, &e.date, &e.time);
    e.record = child;
    // The file's data described now, on the listing's turn at the lock,
    // so that opening it later needs none.
    std::shared_ptr<const NtfsFileData> data = directory || reparse ? nullptr : Describe(volume_, ni);
    ntfs_inode_close(ni);
    const bool described = data != nullptr;
    if (data) {
      std::lock_guard<std::mutex> lock_described(described_mutex_);
      if (described_.size() >= kMaxDescribed) described_.clear();
      described_[child] = std::move(data);
    }
    if (reparse) {
      // A link or junction: a directory is not followed (as the walk
      // treats directory links), a file's data is elsewhere.
      if (!directory) {
        skipped.problem = kFatReadFailed;
        out->skipped.push_back(skipped);
      }
      continue;
    }
    if (!directory && !described) {
      // Its runs leave the volume or fall short of its size: passed over.
      skipped.problem = kFatChainPastVolume;
      out->skipped.push_back(skipped);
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

namespace {

void AddRecord(uint64_t record, std::vector<uint32_t>* place) {
  place->push_back(static_cast<uint32_t>(record));
  place->push_back(static_cast<uint32_t>(record >> 32));
}

}  // namespace

int NtfsVolume::Locate(const char* path, std::vector<uint32_t>* place) const {
  if (!valid()) return 0;
  const std::string key = PathKey(path);
  place->clear();
  AddRecord(FILE_root, place);
  for (std::string::size_type cut = key.find('\\', 1);; cut = key.find('\\', cut + 1)) {
    if (key.empty()) break;
    const uint64_t record = DirectoryRecord(cut == std::string::npos ? key : key.substr(0, cut));
    if (!record) return 0;
    AddRecord(record, place);
    if (cut == std::string::npos) break;
  }
  return 1;
}

void NtfsVolume::Descend(const std::vector<uint32_t>& place, const FatEntry& dir,
                         std::vector<uint32_t>* out) const {
  *out = place;
  AddRecord(dir.record, out);
}

int NtfsVolume::ListAt(const std::vector<uint32_t>& place, FatListing* out) const {
  if (!valid() || place.size() < 2 || place.size() % 2) return 0;
  // A directory entry leading to this directory or one on its path (a
  // hostile index, or a directory hard link) is passed over, not followed.
  std::set<uint64_t> on_path;
  for (std::size_t i = 0; i < place.size(); i += 2)
    on_path.insert(place[i] | static_cast<uint64_t>(place[i + 1]) << 32);
  const uint64_t record = place[place.size() - 2] | static_cast<uint64_t>(place.back()) << 32;
  if (!ListRecord(record, out)) return 0;
  std::vector<FatEntry> kept;
  for (FatEntry& e : out->entries) {
    if (e.IsDirectory() && on_path.count(e.record)) {
      FatSkipped loop;
      loop.name = e.name;
      loop.problem = kFatDirectoryLoop;
      out->skipped.push_back(loop);
      continue;
    }
    kept.push_back(std::move(e));
  }
  out->entries.swap(kept);
  return 1;
}

int NtfsVolume::List(const char* path, FatListing* out) const {
  std::vector<uint32_t> place;
  if (!Locate(path, &place) || !ListAt(place, out)) return 0;
  // The directories listed are remembered by path, for the next look-ups.
  const std::string key = PathKey(path);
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
  std::shared_ptr<const NtfsFileData> d;
  {
    // Described by the listing that delivered the entry, as a rule.
    std::lock_guard<std::mutex> lock(described_mutex_);
    auto it = described_.find(entry.record);
    if (it != described_.end()) {
      d = it->second;
      described_.erase(it);
    }
  }
  if (!d) {
    std::lock_guard<std::mutex> lock(library_);
    ntfs_inode* ni = ntfs_inode_open(volume_, entry.record);
    if (!ni) return nullptr;
    d = Describe(volume_, ni);
    ntfs_inode_close(ni);
  }
  if (!d) return nullptr;
  if (d->library) return std::unique_ptr<ImageVolumeFile>(new NtfsLibraryFile(*this, entry.record));
  return std::unique_ptr<ImageVolumeFile>(new NtfsRunFile(source_, std::move(d)));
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
