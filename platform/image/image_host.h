// The host file operations that writing into a disk image needs: positioned
// reads and writes of the image, making it durable, and the undo journal
// kept beside it. The portable journal code (platform/image/image_journal.h)
// works only through this, so each back end supplies the few system calls
// and the tests can stop a write half way without a real crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ImageHost {
 public:
  virtual ~ImageHost() = default;
  // The image file's size in bytes, and a number that tells this file from
  // another one at the same place (on POSIX its inode number).
  virtual uint64_t ImageSize() const = 0;
  virtual uint64_t ImageIdentity() const = 0;
  // Exactly n bytes at offset; 1 when all were transferred.
  virtual int ReadImage(uint64_t offset, void* buf, size_t n) = 0;
  virtual int WriteImage(uint64_t offset, const void* buf, size_t n) = 0;
  // The image's written bytes on the disk; 1 when done.
  virtual int SyncImage() = 0;
  // Nonzero when the bytes read and written are the disk inside a container
  // file (qcow2, VMDK, ...) as its reader serves it, not the file's own:
  // offsets and ImageSize are then the disk's.
  virtual int ContainerDisk() const { return 0; }

  // The journal beside the image. ReadJournal answers 1 with its bytes,
  // 0 when there is none, -1 when it is there but cannot be read.
  virtual int ReadJournal(std::string* bytes) = 0;
  // Creates an empty journal, failing when one is there.
  virtual int CreateJournal() = 0;
  virtual int AppendJournal(const void* data, size_t n) = 0;
  // The journal's bytes and its name on the disk.
  virtual int SyncJournal() = 0;
  // Removes the journal, and makes the removal durable.
  virtual int RemoveJournal() = 0;
};
