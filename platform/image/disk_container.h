// What an image file holds: the disk's bytes as they stand (a raw image, a
// block device) or inside a container. A raw image and a fixed VHD (the
// disk's bytes followed by a 512-byte footer that is not part of the disk)
// are read directly; every other container is recognised by its header, so
// that its metadata is never taken for disk sectors: its disk is read
// through a reader of that format (the POSIX back end's container server),
// or the image is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/block_source.h"
#include "platform/image/block_window.h"

enum ImageContainer {
  IMAGE_RAW,
  IMAGE_FIXED_VHD,
  IMAGE_DYNAMIC_VHD,
  IMAGE_DIFFERENCING_VHD,
  IMAGE_DAMAGED_VHD,  // a VHD footer whose checksum or disk type is wrong
  IMAGE_QCOW,
  IMAGE_QCOW2,
  IMAGE_VMDK,
  IMAGE_VHDX,
  IMAGE_VDI,
};

// The container of an image file and, for those read directly, the size of
// the disk inside it (which starts at the file's first byte).
ImageContainer InspectImage(const BlockSource& file, uint64_t* disk_size);
// A short name of the container for messages ("qcow2", "dynamic VHD").
const char* ImageContainerName(ImageContainer container);
// Nonzero for the containers whose disk is read directly.
int ImageContainerReadable(ImageContainer container);
// The format name a container reader is told the image is in ("qcow2",
// "vpc" for a dynamic VHD), so that it never guesses; null for the images
// read directly and for those no reader is given (a damaged VHD footer, a
// differencing VHD, whose parent qemu does not read).
const char* ImageContainerFormat(ImageContainer container);

// The backing file a qcow or qcow2 image's header names ("" when none, and
// for every other kind); false when the name leaves the file or is longer
// than 1023 bytes, as qemu refuses it too.
bool ImageBackingFile(const BlockSource& file, ImageContainer container, std::string* name);
// Nonzero when qemu would take a backing file's name for something other
// than a file of this machine: options ("json:{...}") or another protocol
// ("nbd:host:port", "http://..."), that is, a ':' before any '/'.
int BackingNameIsLocation(const std::string& name);

// The disk inside an image file: every byte the volume readers and the
// sector functions read of the image comes through here, so this is the one
// place where writes to an image will go through a journal of their own.
class ImageDisk : public BlockSource {
 public:
  // The disk of file, or null when its container is not read directly
  // (*container then says which it is).
  static std::unique_ptr<ImageDisk> Open(std::unique_ptr<BlockSource> file, ImageContainer* container);
  // The disk of a container as its reader serves it (already the disk's
  // bytes, from 0 to its end), shared with whoever else reads that image.
  static std::unique_ptr<ImageDisk> Served(std::shared_ptr<const BlockSource> disk);
  uint64_t Size() const override { return disk_.Size(); }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override { return disk_.ReadAt(offset, buf, n); }

 private:
  ImageDisk(std::unique_ptr<BlockSource> file, std::shared_ptr<const BlockSource> served, uint64_t size);
  std::unique_ptr<BlockSource> file_;
  std::shared_ptr<const BlockSource> served_;
  BlockWindow disk_;
};
