/*
 * Lets files of the FAT reader be read through the volume-neutral file interface, and tells an
 * NTFS volume by its boot sector.
 */
#include "platform/posix/image_volume.h"

#include <cstring>

namespace {

class FatImageFile : public ImageVolumeFile {
 public:
  FatImageFile(const FatVolume& volume, FatFile file) : volume_(volume), file_(std::move(file)) {}
  int64_t Read(uint64_t offset, void* buf, size_t n) const override {
    return volume_.Read(file_, offset, buf, n);
  }

 private:
  // Borrowed, not owned: the FatImageVolume that opened this file must outlive it.
  const FatVolume& volume_;
  FatFile file_;
};

}  // namespace

std::unique_ptr<ImageVolumeFile> FatImageVolume::OpenFile(const FatEntry& entry) const {
  FatFile file;
  if (!fat_->OpenFile(entry, &file)) return nullptr;
  return std::unique_ptr<ImageVolumeFile>(new FatImageFile(*fat_, std::move(file)));
}

bool LooksLikeNtfs(const BlockSource& source) {
  unsigned char boot[11];
  return source.ReadAt(0, boot, sizeof boot) && std::memcmp(boot + 3, "NTFS    ", 8) == 0;
}
