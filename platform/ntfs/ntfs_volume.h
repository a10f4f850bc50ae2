// An NTFS volume read through libntfs-3g from a BlockSource (a partition of
// a disk image), mounted read-only on our own device (ntfs_device.h). The
// listings show what a Win32 listing of that volume shows: the long (Win32
// or POSIX) names, the 8.3 alias only for a file that has no other name in
// that directory, converted as the FAT reader converts (fat_names.h);
// metafiles ($MFT, $Extend, ...), alternate data streams and the alias
// entries are not files. Directories that are reparse points (junctions,
// links) are not followed; files that are reparse points are passed over
// and listed as such, since their data is elsewhere. Attributes read-only,
// hidden, system and archive are the FAT reader's bits; sizes and the last
// write stamp are the file's own (its $STANDARD_INFORMATION and unnamed
// $DATA).
//
// The library is not thread-safe: every call into it for one volume holds
// that volume's lock. Listings are built under it and then kept by the
// caller; they also note where their files' data is (the runs of clusters,
// checked against the volume, or the data itself when it lies in the
// file's record), kept until the file is opened (at most 16,384 files, a
// KiB or so each). A file's reads then go straight to the partition, so the
// reading threads do not wait for each other or for the listing; compressed
// and encrypted files, which only the library decodes, are read through it,
// taking turns at the lock.
//
// Every byte of the volume is hostile input: a volume the library refuses
// to mount is refused with the library's reason; a directory or file it
// cannot read later is passed over and listed as such.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/image/block_source.h"
#include "platform/posix/image_volume.h"

struct _ntfs_volume;
class NtfsDevice;
struct NtfsFileData;

enum NtfsOpenStatus {
  kNtfsOpenOk = 0,
  kNtfsOpenNotNtfs,   // the boot sector is no NTFS boot sector
  kNtfsOpenDamaged,   // the library refused to mount it
  kNtfsOpenNoMemory,  // the library ran out of memory
};

class NtfsVolume : public ImageVolume {
 public:
  // Mounts source read-only. source must outlive the volume.
  explicit NtfsVolume(const BlockSource& source);
  ~NtfsVolume() override;
  NtfsVolume(const NtfsVolume&) = delete;
  NtfsVolume& operator=(const NtfsVolume&) = delete;

  NtfsOpenStatus status() const { return status_; }
  bool valid() const { return status_ == kNtfsOpenOk; }
  // The library's reason for a refused mount ("" when it opened).
  const std::string& reason() const { return reason_; }

  int List(const char* path, FatListing* out) const override;
  int Lookup(const char* path, FatEntry* out) const override;
  // A place is the records of the directories from the root down, each as
  // its low and high 32 bits.
  int Locate(const char* path, std::vector<uint32_t>* place) const override;
  void Descend(const std::vector<uint32_t>& place, const FatEntry& dir,
               std::vector<uint32_t>* out) const override;
  int ListAt(const std::vector<uint32_t>& place, FatListing* out) const override;
  std::unique_ptr<ImageVolumeFile> OpenFile(const FatEntry& entry) const override;
  uint64_t FreeBytes() const override { return free_bytes_; }
  uint64_t TotalBytes() const override { return total_bytes_; }
  std::string Kind() const override { return "NTFS"; }
  // A hibernated Windows, a $LogFile with changes not applied, the dirty flag.
  ImageVolumeRefusal WriteRefusal() const override { return refusal_; }

  // Copies up to n bytes of the unnamed data of record from offset; what
  // ImageVolumeFile::Read answers.
  int64_t Read(uint64_t record, uint64_t offset, void* buf, size_t n) const;

 private:
  int ListRecord(uint64_t record, FatListing* out) const;
  // The record of the directory at path; 0 when it names none.
  uint64_t DirectoryRecord(const std::string& upper_path) const;
  void CheckWritable();

  const BlockSource& source_;
  std::unique_ptr<NtfsDevice> device_;
  struct _ntfs_volume* volume_ = nullptr;
  NtfsOpenStatus status_ = kNtfsOpenDamaged;
  std::string reason_;
  ImageVolumeRefusal refusal_ = kVolumeWritable;
  uint64_t free_bytes_ = 0;
  uint64_t total_bytes_ = 0;
  mutable std::mutex library_;  // every call into the library
  mutable std::mutex directories_mutex_;
  mutable std::map<std::string, uint64_t> directories_;  // upper-case path to record, of directories listed
  mutable std::mutex described_mutex_;
  mutable std::unordered_map<uint64_t, std::shared_ptr<const NtfsFileData>> described_;  // by record
};
