#include "platform/ntfs/ntfs_file_write.h"

#include <errno.h>

#include "platform/ntfs/ntfs_device.h"
#include "platform/ntfs/ntfs_library.h"
#include "platform/ntfs/ntfs_volume.h"

namespace {

// Sets the unnamed data of record to bytes on the volume mounted read-write.
NtfsWriteResult WriteData(ntfs_volume* volume, uint64_t record, const std::string& bytes) {
  ntfs_inode* ni = ntfs_inode_open(volume, record);
  if (!ni) return kNtfsWriteFailed;
  NtfsWriteResult r = kNtfsWriteFailed;
  if (ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0)) {
    const s64 n = static_cast<s64>(bytes.size());
    errno = 0;
    if (na->data_size != n && ntfs_attr_truncate(na, n) != 0)
      r = errno == ENOSPC ? kNtfsWriteNoSpace : kNtfsWriteFailed;
    else if (n == 0 || ntfs_attr_pwrite(na, 0, n, bytes.data()) == n)
      r = kNtfsWriteOk;
    else
      r = errno == ENOSPC ? kNtfsWriteNoSpace : kNtfsWriteFailed;
    ntfs_attr_close(na);
  }
  if (r == kNtfsWriteOk) ntfs_inode_update_times(ni, static_cast<ntfs_time_update_flags>(NTFS_UPDATE_MCTIME));
  if (ntfs_inode_close(ni) != 0) {
    // The library keeps an inode whose record it could not write back, for
    // another try; the operation is undone by its journal, so what it holds
    // is dropped.
    NInoClearDirty(ni);
    NInoFileNameClearDirty(ni);
    NInoAttrListClearDirty(ni);
    ntfs_inode_close(ni);
    r = kNtfsWriteFailed;
  }
  return r;
}

}  // namespace

NtfsWriteResult ReplaceNtfsFile(JournaledImage& image, const BlockSource& partition, uint64_t start,
                                const char* path, const std::string& bytes) {
  FatEntry file;
  {
    // Read-only first: what keeps the volume from being written, and the
    // file's record by the name the walk knows it by.
    NtfsVolume reading(partition);
    if (!reading.valid()) return kNtfsWriteFailed;
    switch (reading.WriteRefusal()) {
      case kVolumeHibernated: return kNtfsWriteHibernated;
      case kVolumeUncleanJournal: return kNtfsWriteUncleanJournal;
      case kVolumeDirty: return kNtfsWriteDirty;
      case kVolumeWritable: break;
    }
    if (!reading.Lookup(path, &file) || file.IsDirectory() || !file.record) return kNtfsWriteNotFound;
  }
  NtfsDevice device(partition, &image, start);
  if (!device.device()) return kNtfsWriteFailed;
  ntfs_volume* volume = ntfs_device_mount(device.device(), NTFS_MNT_NONE);
  if (!volume) return kNtfsWriteFailed;
  device.Released();
  const NtfsWriteResult r = WriteData(volume, file.record, bytes);
  if (ntfs_umount(volume, FALSE) != 0 && r == kNtfsWriteOk) return kNtfsWriteFailed;
  return r;
}
