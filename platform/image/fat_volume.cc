#include "platform/image/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/dos_path_parts.h"
#include "platform/image/fat_names.h"
#include "support/ascii_fold.h"
#include "support/byte_reader.h"

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFFu;
constexpr uint32_t kBad = 0xFFFFFFF7u;
constexpr uint32_t kMaxDirectoryBytes = 65536u * 32u;
constexpr uint32_t kFatChunk = 1u << 20;  // FAT32's table is read a MiB at a time
constexpr size_t kParsedEntries = 65536;  // directory entries kept parsed (see the header)

bool SameFolded(const std::string& a, const std::string& b) {
  return a.size() == b.size() && EqualFolded(a.data(), b.data(), a.size());
}

}  // namespace

// One directory entry as parsed, before its chain is looked at.
struct FatVolume::Candidate {
  FatEntry entry;
  FatProblem problem = kFatProblemNone;  // a name that cannot be delivered
};

FatVolume::FatVolume(const BlockSource& source, FatCharset charset, FatOemCodePage oem)
    : source_(source), charset_(charset), oem_(oem) {
  status_ = FatOpenStatus(Open());
  if (status_ != kFatOpenOk) {
    fat_type_ = 0;
    cluster_size_ = cluster_count_ = free_clusters_ = 0;
    label_.clear();
    fat_.clear();
    joined_.clear();
    joined_twice_.clear();
  }
}

int FatVolume::Open() {
  unsigned char bs[512];
  if (source_.Size() < sizeof bs || !source_.ReadAt(0, bs, sizeof bs)) return kFatOpenReadFailed;
  const bool jump = (bs[0] == 0xEB && bs[2] == 0x90) || bs[0] == 0xE9;
  const bool signature = bs[510] == 0x55 && bs[511] == 0xAA;
  // NTFS and exFAT boot sectors carry both marks too; their names tell them apart.
  if ((!jump && !signature) || std::memcmp(bs + 3, "NTFS    ", 8) == 0 ||
      std::memcmp(bs + 3, "EXFAT   ", 8) == 0)
    return kFatOpenNotFat;
  const uint32_t sector = DecodeU16(bs + 11);
  if (sector != 512 && sector != 1024 && sector != 2048 && sector != 4096) return kFatOpenBadSectorSize;
  const uint32_t per_cluster = bs[13];
  if (per_cluster == 0 || (per_cluster & (per_cluster - 1)) != 0 || sector * per_cluster > 65536)
    return kFatOpenBadClusterSize;
  const uint32_t reserved = DecodeU16(bs + 14);
  if (reserved == 0) return kFatOpenBadReservedSectors;
  const uint32_t fats = bs[16];
  if (fats == 0 || fats > 4) return kFatOpenBadFatCount;
  const uint32_t root_entries = DecodeU16(bs + 17);
  const uint64_t total = DecodeU16(bs + 19) ? DecodeU16(bs + 19) : DecodeU32(bs + 32);
  const uint32_t fat16_sectors = DecodeU16(bs + 22);
  const uint64_t fat_sectors = fat16_sectors ? fat16_sectors : DecodeU32(bs + 36);
  if (fat_sectors == 0) return kFatOpenBadFatSize;
  const uint64_t root_sectors = (uint64_t(root_entries) * 32 + sector - 1) / sector;
  const uint64_t data_start = reserved + fats * fat_sectors + root_sectors;
  if (total <= data_start || (total - data_start) / per_cluster == 0) return kFatOpenBadTotalSectors;
  const uint64_t clusters = (total - data_start) / per_cluster;
  // The type follows from the cluster count alone, as DOS decides it.
  const int type = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
  if (type == 32) {
    if (root_entries != 0) return kFatOpenBadRootEntries;
    if (fat16_sectors != 0) return kFatOpenBadFatSize;
    if (DecodeU16(bs + 42) != 0) return kFatOpenBadVersion;
  } else if (root_entries == 0) {
    return kFatOpenBadRootEntries;
  }
  if (clusters > kFatMaxClusters) return kFatOpenTooManyClusters;
  const uint64_t entries = clusters + 2;
  const uint64_t need = type == 12 ? (entries * 3 + 1) / 2 : entries * (type / 8);
  if (fat_sectors * sector < need) return kFatOpenBadFatSize;
  if (total > source_.Size() / sector) return kFatOpenLargerThanSource;

  fat_type_ = type;
  cluster_size_ = sector * per_cluster;
  cluster_count_ = uint32_t(clusters);
  fat_bytes_ = uint32_t(need);
  data_offset_ = data_start * sector;
  root_offset_ = (reserved + fats * fat_sectors) * sector;
  root_bytes_ = root_entries * 32;
  uint32_t active = 0;
  if (type == 32) {
    root_cluster_ = DecodeU32(bs + 44);
    if (root_cluster_ < 2 || root_cluster_ >= entries) return kFatOpenBadRootCluster;
    const uint16_t flags = DecodeU16(bs + 40);
    if (flags & 0x80) active = flags & 0x0F;  // mirroring off: one FAT is the live one
    if (active >= fats) return kFatOpenBadFatCount;
  }
  const unsigned char* boot_label = type == 32 ? bs + 71 : bs + 43;
  if (bs[type == 32 ? 66 : 38] == 0x29 && std::memcmp(boot_label, "NO NAME    ", 11) != 0)
    label_ = FatLabel(boot_label, oem_, charset_);
  if (!LoadFat((reserved + active * fat_sectors) * sector)) return kFatOpenReadFailed;

  // The root's own label entry wins over the boot sector's copy.
  std::string root;
  FatProblem problem = kFatProblemNone;
  if (ReadDirectory(RootId(), &root, &problem)) {
    std::vector<Candidate> ignored;
    Parse(root, &ignored, &label_);
  }
  return kFatOpenOk;
}

int FatVolume::LoadFat(uint64_t offset) {
  const uint32_t limit = cluster_count_ + 2;
  fat_.resize(limit);
  if (fat_type_ == 12) {
    // Entries straddle bytes; the whole table is at most 6 KiB.
    std::vector<unsigned char> buf(fat_bytes_);
    if (!source_.ReadAt(offset, buf.data(), buf.size())) return 0;
    for (uint32_t n = 0; n < limit; ++n) {
      const uint32_t v = DecodeU16(buf.data() + size_t(n) * 3 / 2);
      fat_[n] = (n & 1) ? v >> 4 : v & 0x0FFF;
    }
  } else if (fat_type_ == 16) {
    std::vector<unsigned char> buf(fat_bytes_);  // at most 128 KiB
    if (!source_.ReadAt(offset, buf.data(), buf.size())) return 0;
    for (uint32_t n = 0; n < limit; ++n) fat_[n] = DecodeU16(buf.data() + size_t(n) * 2);
  } else {
    // FAT32's entries are read into the table itself, a MiB at a time,
    // and decoded where they lie.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(fat_.data());
    for (uint32_t done = 0; done < fat_bytes_;) {
      const uint32_t n = std::min<uint32_t>(fat_bytes_ - done, kFatChunk);
      if (!source_.ReadAt(offset + done, bytes + done, n)) return 0;
      done += n;
    }
    for (uint32_t n = 0; n < limit; ++n) fat_[n] = DecodeU32(bytes + size_t(n) * 4) & 0x0FFFFFFF;
  }
  const uint32_t end_from = fat_type_ == 12 ? 0xFF8 : fat_type_ == 16 ? 0xFFF8 : 0x0FFFFFF8;
  joined_.assign(limit, false);
  joined_twice_.assign(limit, false);
  free_clusters_ = 0;
  for (uint32_t c = 2; c < limit; ++c) {
    uint32_t& v = fat_[c];
    if (v - 2 < limit - 2) {  // the common case: a next cluster inside the volume
      if (joined_[v]) joined_twice_[v] = true;
      joined_[v] = true;
    } else if (v >= end_from) {
      v = kEnd;
    } else if (v == end_from - 1) {
      v = kBad;
    } else if (v == 0) {
      ++free_clusters_;
    }
  }
  return 1;
}

// The clusters of a chain from first as runs of consecutive clusters: for
// a file as many as size needs (clusters past those are never read), for
// a directory up to its end mark. Every cluster met is checked, so damage
// ends the walk with the reason instead of looping or leaving the volume.
int FatVolume::Chain(uint32_t first, uint64_t size, bool directory, std::vector<FatFile::Run>* runs,
                     FatProblem* problem) const {
  runs->clear();
  const uint32_t limit = cluster_count_ + 2;
  const uint64_t need =
      directory ? kMaxDirectoryBytes / cluster_size_ : (size + cluster_size_ - 1) / cluster_size_;
  if (!directory && need == 0) return 1;
  if (first < 2 || first >= limit) {
    *problem = first == 0 && !directory ? kFatChainEndsEarly : kFatChainPastVolume;
    return 0;
  }
  uint64_t count = 0;
  bool crossed = false;
  uint32_t c = first;
  uint32_t run_start = first;
  uint32_t run_length = 0;
  auto close_run = [&]() {
    runs->push_back(
        {data_offset_ + uint64_t(run_start - 2) * cluster_size_, uint64_t(run_length) * cluster_size_});
  };
  auto visited = [&](uint32_t x) {
    if (x >= run_start && x < run_start + run_length) return true;
    for (const FatFile::Run& r : *runs) {
      const uint64_t at = data_offset_ + uint64_t(x - 2) * cluster_size_;
      if (at >= r.offset && at < r.offset + r.length) return true;
    }
    return false;
  };
  for (;;) {
    if (run_length > 0 && c == run_start + run_length) {
      ++run_length;
    } else {
      if (run_length > 0) close_run();
      run_start = c;
      run_length = 1;
    }
    if (++count == need && !directory) break;
    const uint32_t next = fat_[c];
    if (next == kEnd) {
      if (directory) break;
      *problem = kFatChainEndsEarly;
      return 0;
    }
    if (next < 2 || next >= limit) {
      *problem = kFatChainPastVolume;
      return 0;
    }
    // Only a cluster with two predecessors (or the first) can be met again,
    // so only those are looked for among the clusters passed.
    if (next == first || (joined_twice_[next] && visited(next))) {
      *problem = kFatChainLoops;
      return 0;
    }
    if (joined_twice_[next]) crossed = true;  // unless the walk later shows a loop
    if (directory && count == need) {
      *problem = kFatDirectoryTooLarge;
      return 0;
    }
    c = next;
  }
  close_run();
  // Another chain runs into this one, at its very first cluster or later.
  if (crossed || joined_[first]) {
    *problem = kFatChainCrossed;
    return 0;
  }
  return 1;
}

int FatVolume::ReadDirectory(uint32_t id, std::string* bytes, FatProblem* problem) const {
  bytes->clear();
  if (fat_type_ != 32 && id == 0) {
    bytes->resize(root_bytes_);
    if (!source_.ReadAt(root_offset_, &(*bytes)[0], root_bytes_)) {
      *problem = kFatReadFailed;
      return 0;
    }
    return 1;
  }
  std::vector<FatFile::Run> runs;
  if (!Chain(id, 0, true, &runs, problem)) return 0;
  for (const FatFile::Run& r : runs) {
    const size_t at = bytes->size();
    bytes->resize(at + r.length);
    if (!source_.ReadAt(r.offset, &(*bytes)[at], r.length)) {
      *problem = kFatReadFailed;
      return 0;
    }
  }
  return 1;
}

// The entries of a directory's bytes, with long names joined to their 8.3
// entries. A long name is taken only when its pieces run from the last
// (flagged 0x40) down to 1 without a gap and all carry the checksum of the
// 8.3 entry they precede; otherwise the 8.3 name stands.
void FatVolume::Parse(const std::string& bytes, std::vector<Candidate>* out, std::string* label) const {
  uint16_t units[20 * 13];
  int expect = 0;  // the next piece wanted; 0 when no sound sequence is open
  uint8_t checksum = 0;
  int pieces = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
    const unsigned char* e = p + at;
    if (e[0] == 0x00) break;
    if (e[0] == 0xE5) {
      expect = 0;
      continue;
    }
    const uint8_t attributes = e[11];
    if ((attributes & 0x3F) == 0x0F) {
      const int piece = e[0] & 0x1F;
      if (e[0] & 0x40) {
        expect = (piece >= 1 && piece <= 20 && (e[0] & 0xA0) == 0) ? piece : 0;
        pieces = piece;
        checksum = e[13];
        if (expect) std::fill(std::begin(units), std::end(units), uint16_t(0));
      } else if (expect == 0 || piece != expect - 1 || e[13] != checksum) {
        expect = 0;
      } else {
        expect = piece;
      }
      if (expect) {
        static const int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < 13; ++i) units[(piece - 1) * 13 + i] = DecodeU16(e + kAt[i]);
      }
      continue;
    }
    const bool long_sound = expect == 1 && FatShortNameChecksum(e) == checksum;
    expect = 0;
    if (attributes & kFatVolumeLabel) {
      if (label) *label = FatLabel(e, oem_, charset_);
      label = nullptr;  // the first label entry is the volume's
      continue;
    }
    if (e[0] == '.' && (std::memcmp(e + 1, "          ", 10) == 0 ||
                        (e[1] == '.' && std::memcmp(e + 2, "         ", 9) == 0)))
      continue;
    Candidate c;
    std::string shown;
    const FatProblem short_problem = FatShortName(e, e[12], oem_, charset_, &c.entry.short_name, &shown);
    // An 8.3 name that cannot be delivered is not looked up either.
    if (short_problem != kFatProblemNone) c.entry.short_name.clear();
    // An empty long name counts as none.
    if (long_sound) c.problem = FatLongName(units, size_t(pieces) * 13, charset_, &c.entry.name);
    if (!long_sound || c.entry.name.empty()) {
      c.entry.name = std::move(shown);
      c.problem = short_problem;
    }
    c.entry.attributes = attributes & (kFatReadOnly | kFatHidden | kFatSystem | kFatDirectory | kFatArchive);
    c.entry.time = DecodeU16(e + 22);
    c.entry.date = DecodeU16(e + 24);
    c.entry.first_cluster = DecodeU16(e + 26);
    if (fat_type_ == 32) c.entry.first_cluster |= uint32_t(DecodeU16(e + 20)) << 16;
    c.entry.size = c.entry.IsDirectory() ? 0 : DecodeU32(e + 28);
    out->push_back(std::move(c));
  }
}

std::shared_ptr<const std::vector<FatVolume::Candidate>> FatVolume::Entries(uint32_t id, FatProblem* problem,
                                                                            bool keep) const {
  {
    std::lock_guard<std::mutex> lock(parsed_mutex_);
    for (const auto& p : parsed_)
      if (p.first == id) return p.second;
  }
  std::string bytes;
  if (!ReadDirectory(id, &bytes, problem)) return nullptr;
  std::shared_ptr<std::vector<Candidate>> made(new std::vector<Candidate>);
  Parse(bytes, made.get(), nullptr);
  if (!keep) return made;
  std::lock_guard<std::mutex> lock(parsed_mutex_);
  parsed_.emplace_back(id, made);
  parsed_entries_ += made->size();
  while (parsed_entries_ > kParsedEntries && parsed_.size() > 1) {
    parsed_entries_ -= parsed_.front().second->size();
    parsed_.pop_front();
  }
  return made;
}

// Whether an entry of a directory whose ancestors (the root first, the
// directory itself last) are given can be delivered: a sound chain, and for
// a directory none that leads back up.
FatProblem FatVolume::Check(const FatEntry& entry, const std::vector<uint32_t>& ancestors,
                            std::vector<FatFile::Run>* scratch) const {
  FatProblem problem = kFatProblemNone;
  if (entry.IsDirectory()) {
    const uint32_t id = IdOf(entry);
    if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) return kFatDirectoryLoop;
    if (!Chain(id, 0, true, scratch, &problem)) return problem;
    return SharedStart(id) ? kFatChainCrossed : kFatProblemNone;
  }
  if (!Chain(entry.first_cluster, entry.size, false, scratch, &problem)) return problem;
  return entry.size > 0 && SharedStart(entry.first_cluster) ? kFatChainCrossed : kFatProblemNone;
}

bool FatVolume::SharedStart(uint32_t first) const {
  std::call_once(starts_counted_, [this] { CountStarts(); });
  return first < starts_twice_.size() && starts_twice_[first];
}

// Counts, over the whole tree once, the entries that start at each cluster
// (directories, and files with bytes): two that start at one cluster share
// their chain, which the FAT alone does not show. Directory entries that
// lead back to an ancestor are loops, reported as such, and not counted; a
// directory met twice is read once.
void FatVolume::CountStarts() const {
  const uint32_t limit = cluster_count_ + 2;
  std::vector<bool> starts(limit, false);
  starts_twice_.assign(limit, false);
  std::vector<bool> read(limit, false);
  std::vector<bool> on_path(limit, false);
  std::vector<uint32_t> path;  // the directory being read and its ancestors
  std::vector<std::pair<uint32_t, size_t>> pending{{RootId(), 0}};  // directory, depth
  read[RootId()] = true;
  if (fat_type_ == 32) starts[RootId()] = true;  // FAT32's root is a chain of the data area too
  std::string bytes;
  while (!pending.empty()) {
    const std::pair<uint32_t, size_t> dir = pending.back();
    pending.pop_back();
    while (path.size() > dir.second) {
      on_path[path.back()] = false;
      path.pop_back();
    }
    path.push_back(dir.first);
    on_path[dir.first] = true;
    FatProblem problem = kFatProblemNone;
    if (!ReadDirectory(dir.first, &bytes, &problem)) continue;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at + 32 <= bytes.size() && p[at] != 0x00; at += 32) {
      const unsigned char* e = p + at;
      const uint8_t attributes = e[11];
      if (e[0] == 0xE5 || (attributes & 0x3F) == 0x0F || (attributes & kFatVolumeLabel) || e[0] == '.')
        continue;
      uint32_t first = DecodeU16(e + 26);
      if (fat_type_ == 32) first |= uint32_t(DecodeU16(e + 20)) << 16;
      const bool directory = (attributes & kFatDirectory) != 0;
      if (directory && first == 0) first = RootId();
      if (first >= limit || (!directory && (first < 2 || DecodeU32(e + 28) == 0)) ||
          (directory && on_path[first]))
        continue;
      if (starts[first]) starts_twice_[first] = true;
      starts[first] = true;
      if (directory && !read[first]) {
        read[first] = true;
        pending.emplace_back(first, dir.second + 1);
      }
    }
  }
}

int FatVolume::Walk(const char* path, FatEntry* entry, std::vector<uint32_t>* ancestors,
                    FatProblem* problem) const {
  *problem = kFatProblemNone;
  if (!valid() || !path) return 0;
  const std::vector<std::string> parts = DosPathParts(path);
  *entry = FatEntry();
  entry->attributes = kFatDirectory;
  entry->first_cluster = RootId();
  ancestors->assign(1, RootId());
  std::vector<FatFile::Run> scratch;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::shared_ptr<const std::vector<Candidate>> found = Entries(ancestors->back(), problem);
    if (!found) return 0;
    const Candidate* hit = nullptr;
    for (const Candidate& c : *found) {
      if (SameFolded(c.entry.name, parts[i]) || SameFolded(c.entry.short_name, parts[i])) {
        hit = &c;
        break;
      }
    }
    if (!hit) return 0;
    *problem = hit->problem != kFatProblemNone ? hit->problem : Check(hit->entry, *ancestors, &scratch);
    if (*problem != kFatProblemNone) return 0;
    *entry = hit->entry;
    if (i + 1 < parts.size()) {
      if (!entry->IsDirectory()) return 0;
      ancestors->push_back(IdOf(*entry));
    }
  }
  if (!parts.empty() && entry->IsDirectory()) ancestors->push_back(IdOf(*entry));
  return 1;
}

int FatVolume::Lookup(const char* path, FatEntry* out, FatProblem* problem) const {
  FatProblem own = kFatProblemNone;
  std::vector<uint32_t> ancestors;
  return Walk(path, out, &ancestors, problem ? problem : &own);
}

int FatVolume::Locate(const char* path, std::vector<uint32_t>* place, FatProblem* problem) const {
  FatProblem own = kFatProblemNone;
  FatEntry dir;
  return Walk(path, &dir, place, problem ? problem : &own) && dir.IsDirectory();
}

void FatVolume::Descend(const std::vector<uint32_t>& place, const FatEntry& dir,
                        std::vector<uint32_t>* out) const {
  *out = place;
  out->push_back(IdOf(dir));
}

int FatVolume::List(const char* path, FatListing* out, FatProblem* problem) const {
  FatProblem own = kFatProblemNone;
  if (!problem) problem = &own;
  out->entries.clear();
  out->skipped.clear();
  std::vector<uint32_t> place;
  if (!Locate(path, &place, problem)) return 0;
  const std::shared_ptr<const std::vector<Candidate>> found = Entries(place.back(), problem);
  return found && Deliver(*found, place, out);
}

int FatVolume::ListAt(const std::vector<uint32_t>& place, FatListing* out, FatProblem* problem) const {
  FatProblem own = kFatProblemNone;
  if (!problem) problem = &own;
  *problem = kFatProblemNone;
  out->entries.clear();
  out->skipped.clear();
  if (!valid() || place.empty()) return 0;
  const std::shared_ptr<const std::vector<Candidate>> found = Entries(place.back(), problem, false);
  return found && Deliver(*found, place, out);
}

// The candidates of the directory at place that can be delivered, and the
// others as passed over.
int FatVolume::Deliver(const std::vector<Candidate>& found, const std::vector<uint32_t>& place,
                       FatListing* out) const {
  out->entries.reserve(found.size());
  std::vector<FatFile::Run> scratch;
  for (const Candidate& c : found) {
    const FatProblem p = c.problem != kFatProblemNone ? c.problem : Check(c.entry, place, &scratch);
    if (p == kFatProblemNone) {
      out->entries.push_back(c.entry);
    } else {
      out->skipped.push_back({c.entry.name, p});
    }
  }
  return 1;
}

int FatVolume::OpenFile(const FatEntry& entry, FatFile* out, FatProblem* problem) const {
  FatProblem own = kFatProblemNone;
  if (!problem) problem = &own;
  *problem = kFatProblemNone;
  out->size = 0;
  out->runs.clear();
  if (!valid() || entry.IsDirectory()) return 0;
  if (!Chain(entry.first_cluster, entry.size, false, &out->runs, problem)) return 0;
  if (entry.size > 0 && SharedStart(entry.first_cluster)) {
    *problem = kFatChainCrossed;
    out->runs.clear();
    return 0;
  }
  out->size = entry.size;
  return 1;
}

int64_t FatVolume::Read(const FatFile& file, uint64_t offset, void* buf, size_t n) const {
  if (offset >= file.size) return 0;
  n = size_t(std::min<uint64_t>(n, file.size - offset));
  unsigned char* to = static_cast<unsigned char*>(buf);
  size_t done = 0;
  uint64_t run_at = 0;  // the file offset where the run starts
  for (const FatFile::Run& r : file.runs) {
    if (done == n) break;
    const uint64_t pos = offset + done;
    if (pos < run_at + r.length) {
      const size_t take = size_t(std::min<uint64_t>(n - done, run_at + r.length - pos));
      if (!source_.ReadAt(r.offset + (pos - run_at), to + done, take)) return -1;
      done += take;
    }
    run_at += r.length;
  }
  return int64_t(done);
}
