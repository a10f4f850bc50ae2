// Fills an NTFS partition of a disk image at test time through libntfs-3g
// (no FUSE mount, no root): the partition is copied out into a file beside
// the image, mounted read-write by the library, changed, and copied back
// when the writer closes. Paths are '/'-separated from the volume's root;
// names are UTF-8 and are made in the POSIX name space, as the library does
// (SetDosName adds an 8.3 alias, which turns the name into a Win32 one).
// Every call answers true when it did its work; a failure is printed.
#pragma once

#include <cstdint>
#include <string>

struct _ntfs_volume;

class NtfsWriter {
 public:
  NtfsWriter(const std::string& image, uint64_t first_sector, uint64_t sectors);
  ~NtfsWriter();
  NtfsWriter(const NtfsWriter&) = delete;
  NtfsWriter& operator=(const NtfsWriter&) = delete;
  bool ok() const { return volume_ != nullptr; }

  // The file at path with bytes (made with the directories on its way, or
  // rewritten), its last write time mtime (seconds since 1970; 0 now).
  bool Write(const std::string& path, const std::string& bytes, long long mtime = 0);
  bool Mkdir(const std::string& path);
  // Adds NTFS file attribute bits (FILE_ATTR_HIDDEN 0x2, ...); files made
  // afterwards in a directory given FILE_ATTR_COMPRESSED (0x800) are
  // compressed.
  bool AddAttributes(const std::string& path, uint32_t bits);
  bool SetDosName(const std::string& path, const std::string& alias);
  // A named data stream beside the file's own data.
  bool AddStream(const std::string& path, const std::string& name, const std::string& bytes);
  // Makes path (a file or an empty directory) a reparse point: a junction
  // with no target worth following, a file whose data is elsewhere.
  bool MakeReparsePoint(const std::string& path);
  bool Remove(const std::string& path);
  // Another name for the file or directory at path (a directory's hard
  // link is what a hostile volume can hold; Windows makes none).
  bool Link(const std::string& path, const std::string& new_path);
  // Every file and directory under host_dir, with the files' times.
  bool CopyTreeIn(const std::string& host_dir);
  // Unmounts and copies the partition back into the image.
  bool Close();

 private:
  std::string image_, volume_file_;
  uint64_t first_sector_;
  struct _ntfs_volume* volume_ = nullptr;
};
