/*
 * Replaces the contents of an existing file on a FAT12, FAT16 or FAT32 volume that begins at byte
 * start of an image. The boot sector is decoded into a Layout and checked against the already
 * parsed FatVolume, then the first FAT is loaded into memory, where the file's cluster chain is
 * grown, cut and relinked. The directory entry is located by walking the parent's clusters through
 * that same FAT. Image writes come only at the end: data, FAT copies, FSInfo, then the entry.
 * Offsets in Layout are relative to the volume, so start is added at each read or write.
 */
#include "platform/image/fat_writer.h"

#include <algorithm>
#include <set>
#include <vector>

#include "support/byte_reader.h"

namespace {

// The boot sector's numbers the writer works with.
struct Layout {
  int type = 0;
  uint32_t sector = 0;    // bytes a sector
  uint32_t cluster = 0;   // bytes a cluster
  uint32_t clusters = 0;  // data clusters, numbered from 2
  uint32_t fats = 0;
  uint64_t fat_offset = 0;   // first FAT, from the volume's start
  uint64_t fat_bytes = 0;    // one FAT's size
  uint64_t root_offset = 0;  // FAT12/16's fixed root directory
  uint64_t root_bytes = 0;
  uint32_t root_cluster = 0;   // FAT32
  uint64_t data_offset = 0;    // cluster 2
  uint64_t fsinfo_offset = 0;  // FAT32's FSInfo sector; 0 when none
};

int ReadLayout(const JournaledImage& image, uint64_t start, const FatVolume& volume, Layout* out) {
  unsigned char b[512];
  if (!image.Read(start, b, sizeof b)) return 0;
  Layout l;
  l.type = volume.fat_type();
  l.sector = DecodeU16(b + 11);
  const uint32_t reserved = DecodeU16(b + 14);
  l.fats = b[16];
  const uint32_t root_entries = DecodeU16(b + 17);
  // A zero 16-bit count at offset 22 means the FAT size is in FAT32's 32-bit field at 36.
  const uint64_t fat_sectors = DecodeU16(b + 22) ? DecodeU16(b + 22) : DecodeU32(b + 36);
  l.cluster = l.sector * b[13];
  l.fat_offset = uint64_t(reserved) * l.sector;
  l.fat_bytes = fat_sectors * l.sector;
  l.root_offset = l.fat_offset + l.fats * l.fat_bytes;
  l.root_bytes = uint64_t(root_entries) * 32;
  // Rounded up to whole sectors: 16 root entries are 512 bytes, one sector. The inner test keeps a
  // zero sector size from dividing by zero.
  const uint64_t root_sectors = (l.root_bytes + l.sector - 1) / (l.sector ? l.sector : 1);
  l.data_offset = l.root_offset + root_sectors * l.sector;
  l.clusters = volume.cluster_count();
  if (l.type == 32) {
    // With mirroring off and another FAT than the first one active, the
    // reader's FAT is not the one the system uses: such a volume is left
    // alone.
    const uint16_t ext_flags = DecodeU16(b + 40);
    if ((ext_flags & 0x80) && (ext_flags & 0x0F) != 0) return 0;
    l.root_cluster = DecodeU32(b + 44);
    const uint32_t fsinfo = DecodeU16(b + 48);
    // 0 and 0xFFFF both mean there is no FSInfo sector, and a real one must lie in the reserved
    // area; otherwise the offset stays 0 and FSInfo is left out of the update.
    if (fsinfo != 0 && fsinfo != 0xFFFF && fsinfo < reserved) l.fsinfo_offset = uint64_t(fsinfo) * l.sector;
  }
  // The reader validated the volume; the same numbers must come out here.
  const uint64_t needed =
      l.type == 12 ? (uint64_t(l.clusters) + 2) * 3 / 2 + 1 : (uint64_t(l.clusters) + 2) * (l.type / 8);
  // The size check is what lets Get and Set index without bounds tests. With 100 FAT12 clusters
  // the last entry, 101, occupies bytes 151 and 152, and needed is 154.
  if (l.cluster != volume.cluster_size() || l.fats == 0 || l.fat_bytes < needed || l.type == 0) return 0;
  *out = l;
  return 1;
}

// FAT #0 in memory, with the entries changed and the sectors they touch.
class Fat {
 public:
  Fat(const Layout& l, std::string bytes) : l_(l), bytes_(std::move(bytes)) {}
  // n must be below clusters + 2; callers test values with IsCluster before following them.
  uint32_t Get(uint32_t n) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes_.data());
    if (l_.type == 12) {
      const uint32_t v = DecodeU16(p + n + n / 2);
      // FAT12 packs two entries into three bytes: entry 2 is the low 12 bits of the word at byte
      // 3, entry 3 the high 12 bits of the word at byte 4.
      return n & 1 ? v >> 4 : v & 0xFFF;
    }
    if (l_.type == 16) return DecodeU16(p + size_t(2) * n);
    return DecodeU32(p + size_t(4) * n) & 0x0FFFFFFF;
  }
  void Set(uint32_t n, uint32_t v) {
    unsigned char* p = reinterpret_cast<unsigned char*>(&bytes_[0]);
    size_t at, width;
    if (l_.type == 12) {
      at = n + n / 2;
      width = 2;
      const uint32_t old = DecodeU16(p + at);
      // The word also holds four bits of the neighbouring entry, which must survive.
      EncodeU16(p + at, uint16_t(n & 1 ? (old & 0x000F) | (v << 4) : (old & 0xF000) | (v & 0xFFF)));
    } else if (l_.type == 16) {
      at = size_t(2) * n;
      width = 2;
      EncodeU16(p + at, uint16_t(v));
    } else {
      at = size_t(4) * n;
      width = 4;
      EncodeU32(p + at, (DecodeU32(p + at) & 0xF0000000u) | (v & 0x0FFFFFFF));  // the top bits are kept
    }
    // A FAT12 entry can straddle two sectors: entry 341 starts at byte 511, so with 512-byte
    // sectors both 0 and 1 are marked. For other entries the set drops the duplicate.
    dirty_.insert(at / l_.sector);
    dirty_.insert((at + width - 1) / l_.sector);
  }
  uint32_t EndMark() const { return l_.type == 12 ? 0xFFF : l_.type == 16 ? 0xFFFF : 0x0FFFFFFF; }
  // A range of values ends a chain, so chains closed with another mark than EndMark are recognised
  // too.
  bool IsEnd(uint32_t v) const {
    return v >= (l_.type == 12 ? 0xFF8u : l_.type == 16 ? 0xFFF8u : 0x0FFFFFF8u);
  }
  bool IsCluster(uint32_t v) const { return v >= 2 && v < l_.clusters + 2; }
  uint32_t CountFree() const {
    uint32_t n = 0;
    for (uint32_t c = 2; c < l_.clusters + 2; ++c) n += Get(c) == 0;
    return n;
  }
  // Every copy of the FAT takes the changed sectors.
  int Write(JournaledImage& image, uint64_t start) const {
    for (uint32_t copy = 0; copy < l_.fats; ++copy)
      for (uint64_t s : dirty_)
        if (!image.Write(start + l_.fat_offset + copy * l_.fat_bytes + s * l_.sector,
                         bytes_.data() + s * l_.sector, l_.sector))
          return 0;
    return 1;
  }

 private:
  // Held by reference: the Layout must outlive the Fat.
  const Layout& l_;
  std::string bytes_;
  std::set<uint64_t> dirty_;  // sector numbers within one FAT
};

int ReadFat(const JournaledImage& image, uint64_t start, const Layout& l, std::string* out) {
  out->assign(size_t(l.fat_bytes), '\0');
  return image.Read(start + l.fat_offset, &(*out)[0], out->size());
}

// The byte ranges of a directory: the fixed root, or its cluster chain.
int DirectoryRuns(const Fat& fat, const Layout& l, uint32_t first, std::vector<uint64_t>* offsets,
                  uint64_t* run_bytes) {
  offsets->clear();
  // First cluster 0 stands for the root directory: a fixed area on FAT12/16, an ordinary chain
  // from root_cluster on FAT32.
  if (first == 0 && l.type != 32) {
    offsets->push_back(l.root_offset);
    *run_bytes = l.root_bytes;
    return 1;
  }
  if (first == 0) first = l.root_cluster;
  *run_bytes = l.cluster;
  for (uint32_t c = first; !fat.IsEnd(c); c = fat.Get(c)) {
    // A chain cannot be longer than the number of clusters, so the size test stops one that loops
    // back on itself.
    if (!fat.IsCluster(c) || offsets->size() > l.clusters) return 0;
    offsets->push_back(l.data_offset + uint64_t(c - 2) * l.cluster);
  }
  return 1;
}

// "README.TXT" as an entry stores it, "README  TXT".
std::string StoredName(const std::string& short_name) {
  std::string out(11, ' ');
  const std::string::size_type dot = short_name.find('.');
  const std::string base = short_name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : short_name.substr(dot + 1);
  // Each replacement is as long as the part it replaces, so the result stays 11 bytes, padded with
  // spaces.
  out.replace(0, std::min<size_t>(base.size(), 8), base.substr(0, 8));
  out.replace(8, std::min<size_t>(ext.size(), 3), ext.substr(0, 3));
  return out;
}

// The byte offset of file's 8.3 entry in its parent: by its first cluster,
// which no other entry shares, or by its name when it has none.
int FindEntry(const JournaledImage& image, uint64_t start, const Fat& fat, const Layout& l,
              const FatEntry& parent, const FatEntry& file, uint64_t* at) {
  // Returns 1 when found, 0 when the directory has no such entry, and -1 when its chain is broken
  // or a read fails.
  std::vector<uint64_t> runs;
  uint64_t run_bytes = 0;
  if (!DirectoryRuns(fat, l, parent.first_cluster, &runs, &run_bytes)) return -1;
  const std::string name = StoredName(file.short_name);
  std::string bytes(size_t(run_bytes), '\0');
  for (uint64_t run : runs) {
    if (!image.Read(start + run, &bytes[0], bytes.size())) return -1;
    for (size_t i = 0; i + 32 <= bytes.size(); i += 32) {
      const unsigned char* e = reinterpret_cast<const unsigned char*>(bytes.data()) + i;
      // A zero first byte marks the end of the directory; slots after it are not in use.
      if (e[0] == 0) return 0;
      // Deleted entries, long-name pieces, subdirectories and the volume label cannot be the file.
      if (e[0] == 0xE5 || (e[11] & 0x3F) == 0x0F || (e[11] & (kFatDirectory | kFatVolumeLabel))) continue;
      // Only FAT32 keeps the cluster number's high half at offset 20.
      const uint32_t first = DecodeU16(e + 26) | (l.type == 32 ? uint32_t(DecodeU16(e + 20)) << 16 : 0);
      const bool same = file.first_cluster != 0 ? first == file.first_cluster
                                                : first == 0 && bytes.compare(i, 11, name) == 0;
      if (same) {
        *at = run + i;
        return 1;
      }
    }
  }
  return 0;
}

// Writes bytes into the clusters, a run of consecutive clusters at a time.
int WriteData(JournaledImage& image, uint64_t start, const Layout& l, const std::vector<uint32_t>& chain,
              const std::string& bytes) {
  size_t done = 0;
  for (size_t i = 0; i < chain.size();) {
    size_t j = i + 1;
    while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;
    // The last run may be cut short: 1,800 bytes over clusters 5, 6, 7, 10 of 512 bytes become
    // 1,536 bytes at cluster 5 and 264 at cluster 10. The rest of the last cluster keeps its old
    // contents.
    const size_t n = std::min(bytes.size() - done, (j - i) * size_t(l.cluster));
    if (!image.Write(start + l.data_offset + uint64_t(chain[i] - 2) * l.cluster, bytes.data() + done, n))
      return 0;
    done += n;
    i = j;
  }
  return 1;
}

// FAT32's FSInfo: the free count (when it is kept) and the next-free hint.
int WriteFsInfo(JournaledImage& image, uint64_t start, const Layout& l, const Fat& fat, uint32_t last_taken) {
  if (!l.fsinfo_offset) return 1;
  unsigned char s[512];
  if (!image.Read(start + l.fsinfo_offset, s, sizeof s)) return 0;
  if (DecodeU32(s) != 0x41615252u || DecodeU32(s + 484) != 0x61417272u) return 1;  // no FSInfo there
  // 0xFFFFFFFF means the count is unknown, and it is left so.
  if (DecodeU32(s + 488) != 0xFFFFFFFFu) EncodeU32(s + 488, fat.CountFree());
  // Zero means no cluster was newly taken, so the old hint stands.
  if (last_taken) EncodeU32(s + 492, last_taken);
  return image.Write(start + l.fsinfo_offset + 488, s + 488, 8);
}

}  // namespace

// A volume whose boot sector or FAT cannot be read counts as dirty, so the caller refuses to write
// to it.
bool FatVolumeDirty(const JournaledImage& image, uint64_t start, int fat_type) {
  unsigned char b[512];
  if (!image.Read(start, b, sizeof b)) return true;
  const bool fat32 = fat_type == 32;
  if (b[fat32 ? 0x41 : 0x25] & 1) return true;
  // FAT entry 1's "clean" bit, where the FAT type has one.
  const uint64_t fat = uint64_t(DecodeU16(b + 14)) * DecodeU16(b + 11);
  unsigned char e[8];
  if (!image.Read(start + fat, e, sizeof e)) return true;
  if (fat32) return (DecodeU32(e + 4) & 0x08000000u) == 0;
  return fat_type == 16 && (DecodeU16(e + 2) & 0x8000u) == 0;
}

// All checks and changes are made in memory first, so any result other than kFatWriteOk returned
// before the final writes leaves the image as it was. The date and time are in the packed form
// directory entries use.
FatWriteResult ReplaceFatFile(JournaledImage& image, uint64_t start, const FatVolume& volume,
                              const FatEntry& parent, const FatEntry& file, const std::string& bytes,
                              uint16_t date, uint16_t time) {
  Layout l;
  if (!volume.valid() || file.IsDirectory() || !parent.IsDirectory() || !ReadLayout(image, start, volume, &l))
    return kFatWriteDamaged;
  if (FatVolumeDirty(image, start, l.type)) return kFatWriteDirty;
  std::string fat_bytes;
  if (!ReadFat(image, start, l, &fat_bytes)) return kFatWriteFailed;
  Fat fat(l, std::move(fat_bytes));

  std::vector<uint32_t> chain;
  // An empty file has first cluster 0 and gives an empty chain.
  for (uint32_t c = file.first_cluster; c != 0 && !fat.IsEnd(c); c = fat.Get(c)) {
    if (!fat.IsCluster(c) || chain.size() > l.clusters) return kFatWriteDamaged;
    chain.push_back(c);
  }
  uint64_t entry_at = 0;
  const int found = FindEntry(image, start, fat, l, parent, file, &entry_at);
  if (found < 0) return kFatWriteFailed;
  if (found == 0) return kFatWriteNotFound;

  // Rounded up: 1,025 bytes need three 512-byte clusters, and no bytes need none.
  const size_t need = size_t((uint64_t(bytes.size()) + l.cluster - 1) / l.cluster);
  uint32_t last_taken = 0;
  if (need > chain.size()) {
    // Free clusters from the next-free hint on, round the volume once.
    uint32_t from = 2;
    if (l.fsinfo_offset) {
      unsigned char s[512];
      if (image.Read(start + l.fsinfo_offset, s, sizeof s) && fat.IsCluster(DecodeU32(s + 492)))
        from = DecodeU32(s + 492);
    }
    std::vector<uint32_t> taken;
    for (uint32_t k = 0; k < l.clusters && chain.size() + taken.size() < need; ++k) {
      // Wraps from the last cluster to 2: with 20 clusters and from at 10, k = 11 gives 21 and k =
      // 12 gives 2.
      const uint32_t c = 2 + (from - 2 + k) % l.clusters;
      if (fat.Get(c) == 0) taken.push_back(c);
    }
    if (chain.size() + taken.size() < need) return kFatWriteNoSpace;
    chain.insert(chain.end(), taken.begin(), taken.end());
    // taken cannot be empty here, because need exceeded the old chain's length.
    last_taken = taken.back();
  } else {
    // The surplus clusters are freed before resize forgets their numbers.
    for (size_t i = need; i < chain.size(); ++i) fat.Set(chain[i], 0);
    chain.resize(need);
  }
  // Relinks the whole chain, old links included: 5, 6, 9 is stored as 5 to 6, 6 to 9, and 9 as the
  // end.
  for (size_t i = 0; i + 1 < chain.size(); ++i) fat.Set(chain[i], chain[i + 1]);
  if (!chain.empty()) fat.Set(chain.back(), fat.EndMark());

  unsigned char entry[32];
  // The entry is read back so that its name, creation time and other untouched fields are kept.
  if (!image.Read(start + entry_at, entry, sizeof entry)) return kFatWriteFailed;
  const uint32_t first = chain.empty() ? 0 : chain.front();
  entry[11] |= kFatArchive;
  EncodeU16(entry + 18, date);  // last access
  // On FAT12/16 these two bytes are not part of the cluster number and go back as found.
  EncodeU16(entry + 20, l.type == 32 ? uint16_t(first >> 16) : DecodeU16(entry + 20));
  EncodeU16(entry + 22, time);
  EncodeU16(entry + 24, date);
  EncodeU16(entry + 26, uint16_t(first));
  EncodeU32(entry + 28, uint32_t(bytes.size()));

  // The order matters: the entry goes last, so it names the new first cluster and size only after
  // the data and FAT have been written. The first failure stops the steps after it.
  if (!WriteData(image, start, l, chain, bytes) || !fat.Write(image, start) ||
      !WriteFsInfo(image, start, l, fat, last_taken) || !image.Write(start + entry_at, entry, sizeof entry))
    return kFatWriteFailed;
  return kFatWriteOk;
}
