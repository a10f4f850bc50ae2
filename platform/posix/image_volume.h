// The volume on a partition of a disk image, whatever its file system: what
// the image drives (platform/posix/image_drives.h) list, look up and read.
// The FAT reader and the NTFS volume both answer in the FAT reader's
// listing types, so the walk, the files and the run see one kind of entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/fat_volume.h"

// Whether the first sector of source is an NTFS boot sector (its OEM name).
bool LooksLikeNtfs(const BlockSource& source);

// Why a volume that reads is not written (its files are not repaired).
enum ImageVolumeRefusal {
  kVolumeWritable = 0,
  kVolumeHibernated,      // Windows was hibernated (or fast-started) on it
  kVolumeUncleanJournal,  // its journal holds changes not yet applied, or cannot be read
  kVolumeDirty,           // its dirty flag is set
};

// A file of the volume open for reading.
class ImageVolumeFile {
 public:
  virtual ~ImageVolumeFile() = default;
  // Copies up to n bytes from offset into buf: the count copied (0 at or
  // past the end), -1 when the image refuses a read. Any thread.
  virtual int64_t Read(uint64_t offset, void* buf, size_t n) const = 0;
};

class ImageVolume {
 public:
  virtual ~ImageVolume() = default;
  // As FatVolume::List and Lookup: paths "\DOS\UTIL" from the volume's
  // root, components without regard to case, long or 8.3 names.
  virtual int List(const char* path, FatListing* out) const = 0;
  virtual int Lookup(const char* path, FatEntry* out) const = 0;
  // A directory's place, as FatVolume::Locate, Descend and ListAt make and
  // take it: a tree listed place by place is listed without a walk of each
  // directory's path from the root.
  virtual int Locate(const char* path, std::vector<uint32_t>* place) const = 0;
  virtual void Descend(const std::vector<uint32_t>& place, const FatEntry& dir,
                       std::vector<uint32_t>* out) const = 0;
  virtual int ListAt(const std::vector<uint32_t>& place, FatListing* out) const = 0;
  // Opens a file entry this volume listed; null when it cannot be read.
  virtual std::unique_ptr<ImageVolumeFile> OpenFile(const FatEntry& entry) const = 0;
  virtual uint64_t FreeBytes() const = 0;
  virtual uint64_t TotalBytes() const = 0;
  // What the drive mapping calls the file system: "FAT16", "NTFS".
  virtual std::string Kind() const = 0;
  // What the drive mapping tells of a volume that is not written; a FAT
  // volume's dirty flag is checked by the repair itself.
  virtual ImageVolumeRefusal WriteRefusal() const { return kVolumeWritable; }
};

// The FAT reader as such a volume.
class FatImageVolume : public ImageVolume {
 public:
  explicit FatImageVolume(std::unique_ptr<FatVolume> fat) : fat_(std::move(fat)) {}
  int List(const char* path, FatListing* out) const override { return fat_->List(path, out); }
  int Lookup(const char* path, FatEntry* out) const override { return fat_->Lookup(path, out); }
  int Locate(const char* path, std::vector<uint32_t>* place) const override {
    return fat_->Locate(path, place);
  }
  void Descend(const std::vector<uint32_t>& place, const FatEntry& dir,
               std::vector<uint32_t>* out) const override {
    fat_->Descend(place, dir, out);
  }
  int ListAt(const std::vector<uint32_t>& place, FatListing* out) const override {
    return fat_->ListAt(place, out);
  }
  std::unique_ptr<ImageVolumeFile> OpenFile(const FatEntry& entry) const override;
  uint64_t FreeBytes() const override {
    return static_cast<uint64_t>(fat_->free_clusters()) * fat_->cluster_size();
  }
  uint64_t TotalBytes() const override {
    return static_cast<uint64_t>(fat_->cluster_count()) * fat_->cluster_size();
  }
  std::string Kind() const override { return "FAT" + std::to_string(fat_->fat_type()); }
  const FatVolume& fat() const { return *fat_; }

 private:
  std::unique_ptr<FatVolume> fat_;
};
