// A FAT12, FAT16 or FAT32 volume read from a BlockSource (a partition of a
// disk image), without the host's file system: directory listings that show
// what a Win32 listing of that volume shows, path lookups and file reads.
//
// Every byte of the volume is hostile input. The boot sector is validated
// before anything else is trusted; a volume it does not describe soundly is
// refused with a reason. Damage found later (a cluster chain that loops,
// crosses another chain, leaves the volume or ends early, a directory that
// contains itself or an ancestor, a size larger than the chain, a name with
// control bytes or one that does not convert) passes over that one file or
// directory and reports it in the listing's skipped list; nothing loops, and
// no read leaves the source.
//
// Memory: the FAT is read once when the volume opens and kept, four bytes a
// cluster plus three eighths of a byte for the chain checks; the first
// listing reads every directory of the tree once to find entries that share
// a first cluster, with three eighths of a byte a cluster more while it
// runs. Volumes of more than kFatMaxClusters clusters (a FAT over 64 MiB)
// are refused, so this stays at most 70 MiB a volume (76 MiB during that
// first count). A directory is read whole while it is listed, at most
// 2 MiB (65,536 entries, the format's own limit). The directories last
// parsed for a look-up or listing by path stay parsed for the lookups that
// pass through them, up to 65,536 entries in all (about 100 bytes each,
// some 7 MiB) plus the one parsed last, which may alone hold that many; a
// listing by place (ListAt) keeps nothing.
//
// After it opens, a FatVolume is never changed (apart from the count of
// first clusters, made once, and the cache of parsed directories, which a
// lock guards): any number of threads may list, look up and read at once
// (the source's ReadAt is thread-safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/block_source.h"

// Why a volume was refused (kFatOpenOk when it opened).
enum FatOpenStatus {
  kFatOpenOk = 0,
  kFatOpenReadFailed,          // the boot sector or the FAT could not be read
  kFatOpenNotFat,              // no jump instruction and no 0x55AA signature, or NTFS or exFAT
  kFatOpenBadSectorSize,       // bytes per sector not 512, 1024, 2048 or 4096
  kFatOpenBadClusterSize,      // sectors per cluster not a power of two, or over 64 KiB a cluster
  kFatOpenBadReservedSectors,  // no reserved sectors
  kFatOpenBadFatCount,         // no FAT, or more than four
  kFatOpenBadFatSize,          // FAT size zero, or too small for the clusters
  kFatOpenBadRootEntries,      // FAT12/16 with no root entries, FAT32 with some
  kFatOpenBadTotalSectors,     // no data area after the FATs and the root
  kFatOpenLargerThanSource,    // the volume reaches past its partition
  kFatOpenBadRootCluster,      // FAT32's root cluster outside the data area
  kFatOpenBadVersion,          // a FAT32 version other than 0.0
  kFatOpenTooManyClusters,     // more than kFatMaxClusters (the cache bound)
};

// Why one file or directory was passed over.
enum FatProblem {
  kFatProblemNone = 0,
  kFatChainLoops,    // the cluster chain comes back to a cluster it passed
  kFatChainCrossed,  // the chain runs into a cluster another chain uses, or starts where another entry's does
  kFatChainPastVolume,     // a cluster number outside the data area (or free, or bad)
  kFatChainEndsEarly,      // an end mark before the size is reached
  kFatDirectoryLoop,       // a directory entry leading to the directory itself or an ancestor
  kFatDirectoryTooLarge,   // a directory chain longer than 2 MiB
  kFatNameControlBytes,    // a name with bytes below 0x20 or characters Windows forbids
  kFatNameNotConvertible,  // a name with no form in the chosen character set
  kFatReadFailed,          // the source refused a read inside the volume
};

// Directory entry attributes.
enum : uint8_t {
  kFatReadOnly = 0x01,
  kFatHidden = 0x02,
  kFatSystem = 0x04,
  kFatVolumeLabel = 0x08,
  kFatDirectory = 0x10,
  kFatArchive = 0x20,
};

// The character set names are delivered in (and looked up in). Long names
// are UTF-16 on the volume, 8.3 names are in the OEM code page (850 unless
// chosen otherwise); both convert to this.
enum FatCharset {
  kFatUtf8 = 0,     // what a POSIX host's directories hold
  kFatWindows1252,  // what the ANSI calls of a Western Windows deliver
};
enum FatOemCodePage {
  kFatOem850 = 850,
  kFatOem437 = 437,
};

// The most clusters a volume may have (see the memory note above).
constexpr uint32_t kFatMaxClusters = 16u * 1024u * 1024u;

struct FatEntry {
  std::string name;        // the long name when it is sound, else the 8.3 name (with its lower-case flags)
  std::string short_name;  // the 8.3 name as stored, "README.TXT"
  uint8_t attributes = 0;  // kFatReadOnly | ... (never kFatVolumeLabel)
  uint32_t size = 0;       // bytes; 0 for a directory
  uint16_t date = 0;       // last write, DOS form: (year - 1980) << 9 | month << 5 | day
  uint16_t time = 0;       // last write, DOS form: hour << 11 | minute << 5 | seconds / 2
  uint32_t first_cluster = 0;  // 0 for an empty file and for the root of FAT12/16
  uint64_t record = 0;         // on an NTFS volume, the file's MFT record number (0 on FAT)
  bool IsDirectory() const { return (attributes & kFatDirectory) != 0; }
};

// An entry passed over, by the name it would have had (with '?' for each
// character that cannot be delivered) and why.
struct FatSkipped {
  std::string name;
  FatProblem problem = kFatProblemNone;
};

struct FatListing {
  std::vector<FatEntry> entries;  // in directory order; no ".", "..", labels or deleted entries
  std::vector<FatSkipped> skipped;
};

// A file's clusters as runs of consecutive clusters, resolved once so that
// each read of the file is one source read a run.
struct FatFile {
  struct Run {
    uint64_t offset;  // the run's byte offset in the source
    uint64_t length;  // bytes
  };
  uint32_t size = 0;
  std::vector<Run> runs;
};

class FatVolume {
 public:
  // Reads and validates the boot sector and reads the FAT. The source must
  // outlive the volume.
  explicit FatVolume(const BlockSource& source, FatCharset charset = kFatUtf8,
                     FatOemCodePage oem = kFatOem850);

  FatOpenStatus status() const { return status_; }
  bool valid() const { return status_ == kFatOpenOk; }
  int fat_type() const { return fat_type_; }  // 12, 16 or 32; 0 when refused
  uint32_t cluster_size() const { return cluster_size_; }
  uint32_t cluster_count() const { return cluster_count_; }
  uint32_t free_clusters() const { return free_clusters_; }
  // The volume label from the root directory, else the boot sector's; "" when none.
  const std::string& label() const { return label_; }

  // Lists the directory at path ("", "\" or "\DOS\UTIL"; '\' or '/';
  // components compared without regard to case, long or 8.3 names; "." and
  // ".." resolved by name). Answers 0 when path names no directory of the
  // volume, with *problem saying why when a damaged entry was on the way
  // (kFatProblemNone when the name is simply not there).
  int List(const char* path, FatListing* out, FatProblem* problem = nullptr) const;
  // The entry at path. The root answers 1 with a directory entry named "".
  // 0 as for List.
  int Lookup(const char* path, FatEntry* out, FatProblem* problem = nullptr) const;
  // A directory's place for ListAt, without its path: the directories from
  // the root down to it (each by its first cluster, the root's id first).
  // Locate makes the place of the directory at path (0 as for List);
  // Descend the place of dir, a directory that ListAt(place) delivered.
  // Listing a tree by places reads no directory twice and compares no name.
  int Locate(const char* path, std::vector<uint32_t>* place, FatProblem* problem = nullptr) const;
  void Descend(const std::vector<uint32_t>& place, const FatEntry& dir, std::vector<uint32_t>* out) const;
  // Lists the directory at place as List does. The entries are not kept
  // for later look-ups by path: the caller keeps the listing.
  int ListAt(const std::vector<uint32_t>& place, FatListing* out, FatProblem* problem = nullptr) const;
  // Resolves a file entry's chain into runs. 0 with *problem for a chain
  // that is damaged (entries List delivers have sound chains, but the
  // caller may hand in any entry).
  int OpenFile(const FatEntry& entry, FatFile* out, FatProblem* problem = nullptr) const;
  // Copies up to n bytes of the file from offset into buf. Answers the
  // number of bytes copied (0 at or past the end), or -1 when the source
  // refuses a read.
  int64_t Read(const FatFile& file, uint64_t offset, void* buf, size_t n) const;

 private:
  struct Candidate;
  int Open();
  int LoadFat(uint64_t offset);
  uint32_t RootId() const { return fat_type_ == 32 ? root_cluster_ : 0; }
  int Chain(uint32_t first, uint64_t size, bool directory, std::vector<FatFile::Run>* runs,
            FatProblem* problem) const;
  int ReadDirectory(uint32_t id, std::string* bytes, FatProblem* problem) const;
  void Parse(const std::string& bytes, std::vector<Candidate>* out, std::string* label) const;
  // The parsed entries of directory id, from the cache when they are there;
  // kept there when keep is set.
  std::shared_ptr<const std::vector<Candidate>> Entries(uint32_t id, FatProblem* problem,
                                                        bool keep = true) const;
  // scratch holds the runs of the chains checked; reused, it saves an
  // allocation for each entry.
  FatProblem Check(const FatEntry& entry, const std::vector<uint32_t>& ancestors,
                   std::vector<FatFile::Run>* scratch) const;
  int Deliver(const std::vector<Candidate>& found, const std::vector<uint32_t>& place, FatListing* out) const;
  uint32_t IdOf(const FatEntry& dir) const { return dir.first_cluster == 0 ? RootId() : dir.first_cluster; }
  bool SharedStart(uint32_t first) const;
  void CountStarts() const;
  int Walk(const char* path, FatEntry* entry, std::vector<uint32_t>* ancestors, FatProblem* problem) const;

  const BlockSource& source_;
  FatCharset charset_;
  FatOemCodePage oem_;
  FatOpenStatus status_ = kFatOpenReadFailed;
  int fat_type_ = 0;
  uint32_t cluster_size_ = 0;
  uint32_t cluster_count_ = 0;
  uint32_t free_clusters_ = 0;
  uint32_t fat_bytes_ = 0;     // the bytes of one FAT that the clusters use
  uint64_t root_offset_ = 0;   // FAT12/16: the fixed root directory's byte offset
  uint32_t root_bytes_ = 0;    // FAT12/16: its size
  uint32_t root_cluster_ = 0;  // FAT32: the root directory's first cluster
  uint64_t data_offset_ = 0;   // byte offset of cluster 2
  std::vector<uint32_t> fat_;  // next cluster of each cluster number; end marks 0xFFFFFFFF, bad 0xFFFFFFF7
  std::vector<bool> joined_;   // some cluster's next is this one
  std::vector<bool> joined_twice_;  // more than one cluster's next is this one
  std::string label_;
  mutable std::once_flag starts_counted_;
  mutable std::vector<bool> starts_twice_;  // more than one entry starts at this cluster
  mutable std::mutex parsed_mutex_;
  mutable std::deque<std::pair<uint32_t, std::shared_ptr<const std::vector<Candidate>>>> parsed_;
  mutable size_t parsed_entries_ = 0;
};
