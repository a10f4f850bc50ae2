// Drives and absolute sectors on POSIX: drive letters through
// SENTRINE_DRIVES (platform/posix/dos_path.h), sector drives through
// SENTRINE_DISKS (platform/posix/sector_map.h).
#include "platform/disk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cstring>
#include <string>

#include "platform/disk_in_use.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/image_file.h"
#include "platform/posix/image_host_file.h"
#include "platform/posix/native_ops.h"
#include "platform/posix/sector_map.h"
#include "platform/wildcard.h"

namespace {

// Splits at the last separator: the directory part (without it) and the
// last component.
void SplitLast(const char* path, std::string* dir, std::string* last) {
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') cut = p;
  if (cut) {
    dir->assign(path, cut == path ? cut + 1 : cut);  // keep a lone root separator
    if (HasDriveLetter(path) && cut == path + 2) dir->assign(path, 2);
    *last = cut + 1;
  } else if (HasDriveLetter(path)) {
    dir->assign(path, 2);
    *last = path + 2;
  } else {
    *dir = ".";
    *last = path;
  }
}

#ifdef __linux__
// File systems whose data live on another machine (or behind a user-space
// daemon): the drive is reported as remote.
bool IsRemoteFsType(unsigned long type) {
  switch (type) {
    case 0x6969ul:      // NFS
    case 0x517Bul:      // SMB
    case 0xFF534D42ul:  // CIFS
    case 0xFE534D42ul:  // SMB2
    case 0x65735546ul:  // FUSE
    case 0x73757245ul:  // Coda
    case 0x564Cul:      // NCP
    case 0x5346414Ful:  // AFS
    case 0x01021997ul:  // 9P
    case 0x00C36400ul:  // Ceph
      return true;
    default: return false;
  }
}
#endif

// Exist on a disk image drive: an entry of the directory's listing whose
// long or 8.3 name matches mask.
int ExistOnImage(const std::string& dos_dir, const std::string& mask) {
  const char* rest = nullptr;
  std::shared_ptr<const ImageDrive> drive = ImageDriveOfPath(dos_dir.c_str(), &rest, true);
  std::shared_ptr<const ImageListing> dir = drive ? drive->Listing(rest) : nullptr;
  if (!dir) return 0;
  for (const FatEntry& e : dir->listing.entries)
    if (WildcardMatch(mask.c_str(), e.name.c_str()) || WildcardMatch(mask.c_str(), e.short_name.c_str()))
      return 1;
  return 0;
}

// The volume of a letter number (1 = A:) on a disk image drive, or null.
std::shared_ptr<const ImageDrive> ImageDriveNumbered(char drive_number) {
  if (drive_number < 1 || drive_number > 26) return nullptr;
  return ImageDriveOf(static_cast<char>('A' + drive_number - 1), true);
}

// A sector of the disk inside a container image, through its server: a
// write goes through the undo journal as into any image.
int ContainerSector(const SectorDrive& map, unsigned char rw, unsigned long long offset,
                    unsigned char* buffer) {
  ImageContainer container;
  ContainerProblem problem = kContainerOk;
  std::unique_ptr<ImageDisk> disk = OpenImageDisk(map.path, &container, nullptr, &problem);
  if (!disk) return problem == kContainerInUse ? EBUSY : ENXIO;
  const uint64_t end = disk->Size();
  if (end < map.bytes || offset > end - map.bytes) return ENXIO;
  if (rw == 2) return disk->ReadAt(offset, buffer, map.bytes) ? 0 : EIO;
  disk.reset();
  ImageWriteCheck check;
  return WriteImageBytes(map.path, offset, buffer, map.bytes, end, &check) ? 0 : ImageWriteErrno(check);
}

bool DriveRoot(char drive_number, std::string* dir) {
  if (drive_number < 1 || drive_number > 26) return false;
  return DriveDirectory(static_cast<char>('A' + drive_number - 1), dir);
}

}  // namespace

int Exist(const char* name) {
  if (!name || !*name) return 0;
  std::string dos_dir, mask;
  SplitLast(name, &dos_dir, &mask);
  if (mask.empty() || mask == "." || mask == "..") return 0;
  if (OnImageDrive(dos_dir.c_str())) return ExistOnImage(dos_dir, mask);
  std::string native_dir;
  if (!DosPathToNative(dos_dir.c_str(), &native_dir)) return 0;
  if (native_dir.empty()) native_dir = "/";
  if (!HasWildcard(mask.c_str())) {
    // The usual case, one stored file: an exact look-up first.
    std::string exact = native_dir == "/" ? "/" + mask : native_dir + "/" + mask;
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) return 1;
  }
  DIR* d = opendir(native_dir.c_str());
  if (!d) return 0;
  int found = 0;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (WildcardMatch(mask.c_str(), e->d_name)) {
      found = 1;
      break;
    }
  }
  closedir(d);
  return found;
}

unsigned short QueryDrive(unsigned char drive) {
  if (ImageDriveNumbered(static_cast<char>(drive))) return 1;
  std::string dir;
  if (!DriveRoot(static_cast<char>(drive), &dir)) return 3;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
#ifdef __linux__
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) == 0 && IsRemoteFsType(static_cast<unsigned long>(fs.f_type))) return 2;
#endif
  return 1;
}

unsigned long DiskFree(char drive) {
  if (std::shared_ptr<const ImageDrive> image = ImageDriveNumbered(drive))
    return Low32(image->volume().FreeBytes());
  std::string dir;
  struct statvfs vfs;
  if (!DriveRoot(drive, &dir) || statvfs(dir.c_str(), &vfs) != 0) return 0;
  return Low32(static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize);
}

unsigned long DiskSize(char drive) {
  if (std::shared_ptr<const ImageDrive> image = ImageDriveNumbered(drive))
    return Low32(image->volume().TotalBytes());
  std::string dir;
  struct statvfs vfs;
  if (!DriveRoot(drive, &dir) || statvfs(dir.c_str(), &vfs) != 0) return 0;
  return Low32(static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize);
}

// POSIX hosts behave like Windows NT: no memory scanner, no resident guard,
// sectors through devices.
int GetWin32Type(char* text, unsigned char len) {
  static const char kName[] = "on POSIX";
  if (text && len > 0) {
    std::size_t n = std::strlen(kName);
    if (n > static_cast<std::size_t>(len - 1)) n = len - 1;
    std::memcpy(text, kName, n);
    text[n] = 0;
  }
  return 1;
}

int CanRepair() { return 1; }

int SectorDrivesAreMapped() { return 1; }

int SectorDriveInUse(unsigned char drive) {
  SectorDrive map;
  if (!FindSectorDrive(drive, &map)) return DISK_FREE;
  // This run's own servers of a container image hold qemu's lock on it.
  ContainerReadersPaused paused(map.path);
  return DiskInUse(map.path.c_str(), -1);
}

int SectorGeometry(unsigned char drive, unsigned* heads, unsigned* sectors) {
  SectorDrive map;
  if (!FindSectorDrive(drive, &map)) return 0;
  *heads = map.heads;
  *sectors = map.sectors;
  return 1;
}

int rwabs(unsigned char rw, unsigned char drive, unsigned short cylinder, unsigned short head,
          unsigned short sector, unsigned char* buffer) {
  if (rw != 2 && rw != 3) return 0;
  if (!buffer) return EINVAL;
  SectorDrive map;
  if (!FindSectorDrive(drive, &map)) return ENODEV;
  if (sector < 1 || sector > map.sectors || head >= map.heads) return EINVAL;
  const unsigned long long offset = SectorOffset(map, cylinder, head, sector);

  // What an unfinished write left in an image is put back before it is read.
  ImageWriteCheck check;
  if (RecoverImageFile(map.path, nullptr, &check) == kRecoveryFailed) return ImageWriteErrno(check);
  int fd = open(map.path.c_str(), (rw == 3 ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno ? errno : EIO;
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    close(fd);
    return ENODEV;
  }
  // The sector must lie wholly inside the disk (a fixed VHD's footer is not
  // part of it; another container's bytes are no sectors at all): a write
  // never makes an image grow.
  unsigned long long end = 0;
  if (!ImageDiskEnd(fd, &end)) {
    close(fd);
    return S_ISREG(st.st_mode) ? ContainerSector(map, static_cast<unsigned char>(rw), offset, buffer) : ENXIO;
  }
  if (end < map.bytes || offset > end - map.bytes) {
    close(fd);
    return ENXIO;
  }
  // An image file is written through its undo journal, which also takes
  // the lock on it and refuses an image in use.
  if (rw == 3 && S_ISREG(st.st_mode)) {
    close(fd);
    return WriteImageBytes(map.path, offset, buffer, map.bytes, end, &check) ? 0 : ImageWriteErrno(check);
  }
  // A write holds the whole disk locked while it checks that nothing else
  // uses it and writes.
  if (rw == 3 && DiskInUse(map.path.c_str(), fd) != DISK_FREE) {
    close(fd);
    return EBUSY;
  }
  int result = 0;
  ssize_t done;
  do {
    done = rw == 2 ? pread(fd, buffer, map.bytes, static_cast<off_t>(offset))
                   : pwrite(fd, buffer, map.bytes, static_cast<off_t>(offset));
  } while (done < 0 && errno == EINTR);
  if (done != static_cast<ssize_t>(map.bytes)) result = done < 0 ? errno : EIO;
  if (result == 0 && rw == 3 && fsync(fd) != 0) result = errno;
  close(fd);
  return result;
}
