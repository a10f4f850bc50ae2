// A disk image file opened for one write operation: the POSIX host of the
// undo journal (pwrite and fsync on the image, the journal "FILE.undo"
// beside it). Opening takes a write lock on the whole image, held until the
// host is dropped, and refuses an image that something else uses; it then
// puts back what an unfinished operation left in the journal, so that the
// operation starts from a whole image. A container image (qcow2, VMDK, ...)
// gets a host of its own (platform/posix/container_disk.h) that writes the
// disk inside it, with the same journal beside the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/image_host.h"
#include "platform/image/image_journal.h"

// Why an image may not be written now.
enum ImageWriteCheck {
  kImageWritable = 0,
  kImageCannotOpen,         // missing, or no regular file
  kImageReadOnly,           // the file cannot be opened for writing
  kImageOnLoopDevice,       // attached to a loop device
  kImageMounted,            // one of its partitions is mounted
  kImageLocked,             // another program (a virtual machine) holds a lock on it
  kImageJournalLeft,        // a journal that is not this image's stands beside it
  kImageJournalFailed,      // its journal could not be read or undone
  kImageNoContainerReader,  // a container, and no qemu-nbd to write it (or a build without one)
  kImageContainerRefused,   // a container that qemu-nbd does not open for writing
};

// The refusal a use of the image that DiskInUse found stands for
// (kImageWritable for DISK_FREE).
ImageWriteCheck ImageWriteCheckOf(int disk_use);

// The journal's name for an image's host path.
std::string ImageJournalPath(const std::string& native);

// The journal "FILE.undo" beside an image file, for the hosts of both
// kinds of image.
class PosixJournalBeside : public ImageHost {
 public:
  explicit PosixJournalBeside(const std::string& native) : journal_path_(ImageJournalPath(native)) {}
  ~PosixJournalBeside() override;
  PosixJournalBeside(const PosixJournalBeside&) = delete;
  PosixJournalBeside& operator=(const PosixJournalBeside&) = delete;
  int ReadJournal(std::string* bytes) override;
  int CreateJournal() override;
  int AppendJournal(const void* data, size_t n) override;
  int SyncJournal() override;
  int RemoveJournal() override;

 private:
  std::string journal_path_;
  int journal_fd_ = -1;
  bool journal_named_ = false;  // the journal's name is durable in its directory
};

class PosixImageHost : public PosixJournalBeside {
 public:
  // Null with *check saying why when the image may not be written;
  // *recovery (when not null) says what the journal beside it held.
  static std::unique_ptr<PosixImageHost> Open(const std::string& native, ImageWriteCheck* check,
                                              ImageRecovery* recovery = nullptr, size_t* undone = nullptr);
  ~PosixImageHost() override;

  uint64_t ImageSize() const override { return size_; }
  uint64_t ImageIdentity() const override { return identity_; }
  int ReadImage(uint64_t offset, void* buf, size_t n) override;
  int WriteImage(uint64_t offset, const void* buf, size_t n) override;
  int SyncImage() override;

 private:
  PosixImageHost(const std::string& native, int fd, uint64_t size, uint64_t identity)
      : PosixJournalBeside(native), fd_(fd), size_(size), identity_(identity) {}

  int fd_;
  uint64_t size_;
  uint64_t identity_;
};

// The host of one write operation on the image file native, whichever
// kind it is: the file's own bytes for a raw image or a fixed VHD, the disk
// inside it for a container. Null with *check saying why when it may not be
// written; *disk_end is where the disk's bytes end (a fixed VHD's footer and
// a damaged one are no part of it: such an image is refused).
std::unique_ptr<ImageHost> OpenImageWriteHost(const std::string& native, ImageWriteCheck* check,
                                              uint64_t* disk_end, ImageRecovery* recovery = nullptr,
                                              size_t* undone = nullptr);

// Before an image is read: when a journal stands beside it, the unfinished
// operation is put back (under the image's write lock). Answers what was
// found; kRecoveryNone when there is no journal. kRecoveryFailed means the
// image holds an unfinished write that could not be undone (*check says
// why: in use, read-only, ...), and must not be read; a journal that is not
// the image's (kRecoveryForeign, kRecoveryOtherImage) only keeps it from
// being written.
ImageRecovery RecoverImageFile(const std::string& native, size_t* undone, ImageWriteCheck* check);

// Writes n bytes at offset into the image file native as one journaled
// operation, within [0, disk_end). 1 when they are in the image and durable;
// 0 with *check saying why it was refused (kImageWritable when the write
// itself failed: the image is then as before).
int WriteImageBytes(const std::string& native, uint64_t offset, const void* data, size_t n, uint64_t disk_end,
                    ImageWriteCheck* check);
// The errno a refusal stands for: EBUSY while in use, EROFS read-only, EIO.
int ImageWriteErrno(ImageWriteCheck check);
