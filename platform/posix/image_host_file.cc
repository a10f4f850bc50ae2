/*
 * Writes to an image file as one journaled operation and undoes one that was cut short.
 * OpenImageWriteHost picks the host by what the file holds: a container's own, or PosixImageHost,
 * whose Open refuses a file in use and runs RecoverImage before handing the host out.
 * JournaledImage in WriteImageBytes then works on that host. The journal calls share one
 * descriptor, so CreateJournal must come before AppendJournal and SyncJournal. RecoverImageFile
 * takes the same path for readers, but only when something stands under the journal's name.
 */
#include "platform/posix/image_host_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/disk_in_use.h"
#include "platform/fault_injection.h"
#include "platform/image/disk_container.h"
#include "platform/posix/container_disk.h"
#include "platform/posix/image_file.h"
#include "platform/posix/native_ops.h"

namespace {

// The journal is read whole; an operation journals a few files' sectors,
// so a larger one is no journal of this program.
const off_t kJournalReadLimit = off_t(256) << 20;

// An fsync of a file does not ensure that its name is durable; the directory needs its own.
// "/a/x.undo" gives "/a", "/x.undo" gives "/", and a bare "x.undo" gives ".".
int SyncDirectoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

ImageWriteCheck ImageWriteCheckOf(int disk_use) {
  switch (disk_use) {
    case DISK_ON_LOOP_DEVICE: return kImageOnLoopDevice;
    case DISK_MOUNTED: return kImageMounted;
    case DISK_LOCKED: return kImageLocked;
    default: break;
  }
  return kImageWritable;
}

std::string ImageJournalPath(const std::string& native) { return native + ".undo"; }

std::unique_ptr<PosixImageHost> PosixImageHost::Open(const std::string& native, ImageWriteCheck* check,
                                                     ImageRecovery* recovery, size_t* undone) {
  if (recovery) *recovery = kRecoveryNone;
  if (undone) *undone = 0;
  struct stat st;
  // Tested before the open, so that a device or FIFO is not opened for writing; the fstat below
  // repeats the test on the file really opened, as the path may name another by then.
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *check = kImageCannotOpen;
    return nullptr;
  }
  const int fd = open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *check = errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY ? kImageReadOnly
                                                                                     : kImageCannotOpen;
    return nullptr;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *check = kImageCannotOpen;
    return nullptr;
  }
  // Takes the lock on fd (kept until the host closes it) and looks for
  // every other use.
  *check = ImageWriteCheckOf(DiskInUse(native.c_str(), fd));
  if (*check != kImageWritable) {
    close(fd);
    return nullptr;
  }
  // From here the host owns fd, so the refusal below closes it, and drops the lock, through the
  // destructor.
  std::unique_ptr<PosixImageHost> host(
      new PosixImageHost(native, fd, uint64_t(st.st_size), uint64_t(st.st_ino)));
  const ImageRecovery found = RecoverImage(*host, undone);
  if (recovery) *recovery = found;
  if (!ImageRecoveryUsable(found)) {
    *check = found == kRecoveryFailed ? kImageJournalFailed : kImageJournalLeft;
    return nullptr;
  }
  return host;
}

PosixImageHost::~PosixImageHost() { close(fd_); }

PosixJournalBeside::~PosixJournalBeside() {
  if (journal_fd_ >= 0) close(journal_fd_);
}

int PosixImageHost::ReadImage(uint64_t offset, void* buf, size_t n) {
  if (offset > size_ || n > size_ - offset) return 0;
  return NativePreadFull(fd_, buf, n, offset, size_) == n;
}

int PosixImageHost::WriteImage(uint64_t offset, const void* buf, size_t n) {
  // The range test keeps a write from growing the file: with size_ 2048, 8 bytes at 2040 pass and
  // 9 are refused.
  if (offset > size_ || n > size_ - offset || FaultShouldFail(FAULT_WRITE)) return 0;
  return NativePwriteFull(fd_, buf, n, offset) == n;
}

int PosixImageHost::SyncImage() { return !FaultShouldFail(FAULT_FLUSH) && fsync(fd_) == 0; }

// Answers 1 when bytes holds the whole journal, 0 when there is none, and -1 when something is
// there that cannot be read, which must not pass for none. With O_NOFOLLOW a symbolic link under
// the name gives -1.
int PosixJournalBeside::ReadJournal(std::string* bytes) {
  const int fd = open(journal_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  struct stat st;
  int result = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kJournalReadLimit) {
    bytes->resize(size_t(st.st_size));
    if (NativeReadFull(fd, bytes->empty() ? nullptr : &(*bytes)[0], bytes->size()) == bytes->size())
      result = 1;
  }
  close(fd);
  return result;
}

int PosixJournalBeside::CreateJournal() {
  if (journal_fd_ >= 0 || FaultShouldFail(FAULT_OPEN)) return 0;
  // O_EXCL refuses a file already under the name, so a journal still needed for an undo is not
  // overwritten.
  journal_fd_ = open(journal_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  journal_named_ = false;
  return journal_fd_ >= 0;
}

int PosixJournalBeside::AppendJournal(const void* data, size_t n) {
  if (journal_fd_ < 0 || FaultShouldFail(FAULT_WRITE)) return 0;
  return NativeWriteFull(journal_fd_, data, n) == n;
}

int PosixJournalBeside::SyncJournal() {
  if (journal_fd_ < 0 || FaultShouldFail(FAULT_FLUSH) || fsync(journal_fd_) != 0) return 0;
  // The name must be durable as well as the bytes, or a crash could lose the journal. Once the
  // directory's sync has worked, later calls need only the file's own.
  if (!journal_named_) journal_named_ = SyncDirectoryOf(journal_path_);
  return journal_named_;
}

int PosixJournalBeside::RemoveJournal() {
  if (journal_fd_ >= 0) close(journal_fd_);
  journal_fd_ = -1;
  // A journal already gone counts as removed, but the directory is synced all the same, so that
  // the name does not come back after a crash.
  if (unlink(journal_path_.c_str()) != 0 && errno != ENOENT) return 0;
  return SyncDirectoryOf(journal_path_);
}

namespace {

// The image as a write host reads it, for the look at its container.
class HostBytes : public BlockSource {
 public:
  explicit HostBytes(ImageHost& host) : host_(host) {}
  uint64_t Size() const override { return host_.ImageSize(); }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override { return host_.ReadImage(offset, buf, n); }

 private:
  ImageHost& host_;
};

}  // namespace

std::unique_ptr<ImageHost> OpenImageWriteHost(const std::string& native, ImageWriteCheck* check,
                                              uint64_t* disk_end, ImageRecovery* recovery, size_t* undone) {
  if (recovery) *recovery = kRecoveryNone;
  if (undone) *undone = 0;
  *disk_end = 0;
  ImageContainer container = IMAGE_RAW;
  // This descriptor is closed at the end of the if, before a host opens the file for writing. A
  // file that cannot be opened leaves IMAGE_RAW, so that PosixImageHost::Open gives the refusal.
  if (std::unique_ptr<HostImageFile> file = HostImageFile::Open(native)) {
    uint64_t ignored = 0;
    container = InspectImage(*file, &ignored);
  }
  if (ImageContainerFormat(container)) {
    std::unique_ptr<ImageHost> host = OpenContainerHost(native, container, check, recovery, undone);
    if (host) *disk_end = host->ImageSize();
    return host;
  }
  std::unique_ptr<ImageHost> host = PosixImageHost::Open(native, check, recovery, undone);
  // Inspected again through the host, as the recovery may just have changed the image's bytes;
  // this look also sets *disk_end.
  if (host && !ImageContainerReadable(InspectImage(HostBytes(*host), disk_end))) {
    *check = kImageCannotOpen;
    return nullptr;
  }
  return host;
}

ImageRecovery RecoverImageFile(const std::string& native, size_t* undone, ImageWriteCheck* check) {
  *check = kImageWritable;
  if (undone) *undone = 0;
  struct stat st;
  if (lstat(ImageJournalPath(native).c_str(), &st) != 0) return kRecoveryNone;
  ImageRecovery found = kRecoveryNone;
  uint64_t disk_end = 0;
  // Opening does the undoing; the host is not used further and is dropped on return.
  std::unique_ptr<ImageHost> host = OpenImageWriteHost(native, check, &disk_end, &found, undone);
  if (!host && found == kRecoveryNone) return kRecoveryFailed;  // in use or read-only: not undone
  return found;
}

int WriteImageBytes(const std::string& native, uint64_t offset, const void* data, size_t n, uint64_t disk_end,
                    ImageWriteCheck* check) {
  uint64_t end = 0;
  std::unique_ptr<ImageHost> host = OpenImageWriteHost(native, check, &end);
  if (!host) return 0;
  // The caller's bound can only narrow the disk's own end. op is declared after host, so it is
  // destroyed first, while the host is still open.
  JournaledImage op(*host, std::min(disk_end, end));
  return op.Write(offset, data, n) && op.Commit();
}

int ImageWriteErrno(ImageWriteCheck check) {
  switch (check) {
    case kImageOnLoopDevice:
    case kImageMounted:
    case kImageLocked: return EBUSY;
    case kImageReadOnly: return EROFS;
    default: return EIO;
  }
}
