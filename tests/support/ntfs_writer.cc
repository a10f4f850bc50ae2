/*
 * Changes an NTFS volume inside a disk image through the ntfs-3g library, without a kernel mount.
 * The constructor copies the volume's sectors to a file beside the image and mounts that; the
 * other methods open inodes by path, alter them and close them again. Nothing reaches the image
 * until Close unmounts the volume and copies it back. Paths may be given with or without a leading
 * slash, and a failure is printed with errno and answered as false.
 */
#include "tests/support/ntfs_writer.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ntfs/ntfs_library.h"
#include "tests/support/disk_tools.h"

extern "C" {
#include <ntfs-3g/reparse.h>
}

namespace {

// Always answers false, so that callers can write "return Fail(...)" or "ok || Fail(...)". It
// prints errno as it stands, so it belongs right after the call that failed.
bool Fail(const std::string& what) {
  std::fprintf(stderr, "NtfsWriter: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

// UTF-8 to the volume's UTF-16 (the test names stay in the BMP).
std::vector<ntfschar> Units(const std::string& name) {
  std::vector<ntfschar> out;
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    uint32_t u = c;
    size_t n = 1;
    // The three-byte test has to come first, since every lead byte from 0xE0 up also passes the
    // two-byte test. E2 82 AC gives 0x20AC, and C3 9F gives 0xDF.
    if (c >= 0xE0 && i + 2 < name.size()) {
      u = ((c & 0x0Fu) << 12) | ((name[i + 1] & 0x3Fu) << 6) | (name[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < name.size()) {
      u = ((c & 0x1Fu) << 6) | (name[i + 1] & 0x3Fu);
      n = 2;
    }
    // NTFS keeps names in little-endian UTF-16 whatever the host's byte order.
    out.push_back(cpu_to_le16(static_cast<uint16_t>(u)));
    i += n;
  }
  return out;
}

// "/a/b" gives "/a", while "/a" and "/" both give "/", which is where the recursion in Mkdir
// stops.
std::string Parent(const std::string& path) {
  const size_t cut = path.rfind('/');
  return cut == std::string::npos || cut == 0 ? "/" : path.substr(0, cut);
}

std::string Leaf(const std::string& path) {
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Makes the path absolute: "a/b" becomes "/a/b" and an empty path becomes "/". Parent and Leaf
// rely on the slash to split a top-level name properly.
std::string Rooted(const std::string& path) { return path.empty() || path[0] != '/' ? "/" + path : path; }

}  // namespace

NtfsWriter::NtfsWriter(const std::string& image, uint64_t first_sector, uint64_t sectors)
    : image_(image), volume_file_(image + ".ntfs-fill"), first_sector_(first_sector) {
  // If the copy fails, the constructor returns before any mount is tried.
  if (!RunTool("dd if=" + ShellQuote(image) + " of=" + ShellQuote(volume_file_) + " bs=512 skip=" +
               std::to_string(first_sector) + " count=" + std::to_string(sectors) + " status=none"))
    return;
  ntfs_log_set_handler(ntfs_log_handler_null);
  // Ignoring hiberfil.sys: a test may make the volume look hibernated.
  volume_ = ntfs_mount(volume_file_.c_str(), NTFS_MNT_IGNORE_HIBERFILE);
  if (!volume_) {
    Fail("mount " + volume_file_);
    return;
  }
  // Files made in a directory with the compressed attribute are compressed.
  NVolSetCompression(volume_);
}

// The result is lost here, so a test that must know whether its changes reached the image has to
// call Close itself. The destructor's own call then does nothing.
NtfsWriter::~NtfsWriter() { Close(); }

bool NtfsWriter::Close() {
  if (!volume_) return false;
  // Unmounting writes out what the library still holds in memory, so the copy back has to wait for
  // it and is left out when it fails.
  const bool unmounted = ntfs_umount(volume_, FALSE) == 0;
  // Cleared even after a failed unmount, so that a second Close answers false instead of
  // unmounting again.
  volume_ = nullptr;
  return unmounted && RunTool("dd if=" + ShellQuote(volume_file_) + " of=" + ShellQuote(image_) +
                              " bs=512 seek=" + std::to_string(first_sector_) +
                              " conv=notrunc status=none && rm " + ShellQuote(volume_file_));
}

// Creates missing parents first by calling itself: for "/a/b" it makes "/a" and then "b" in it. A
// path that already exists counts as success.
bool NtfsWriter::Mkdir(const std::string& path_in) {
  const std::string path = Rooted(path_in);
  if (path == "/") return true;
  if (ntfs_inode* there = ntfs_pathname_to_inode(volume_, nullptr, path.c_str())) {
    ntfs_inode_close(there);
    return true;
  }
  if (!Mkdir(Parent(path))) return false;
  ntfs_inode* dir = ntfs_pathname_to_inode(volume_, nullptr, Parent(path).c_str());
  if (!dir) return Fail("parent of " + path);
  std::vector<ntfschar> name = Units(Leaf(path));
  // The length counts UTF-16 units, not bytes, and is passed in 8 bits, in line with NTFS's limit
  // of 255 units for a name.
  ntfs_inode* ni = ntfs_create(dir, const_cpu_to_le32(0), name.data(), static_cast<u8>(name.size()), S_IFDIR);
  if (!ni) {
    ntfs_inode_close(dir);
    return Fail("mkdir " + path);
  }
  // Closing the new inode updates its entry in the parent's index. This form uses the directory
  // that is already open, so dir must be closed last.
  ntfs_inode_close_in_dir(ni, dir);
  ntfs_inode_close(dir);
  return true;
}

// Creates the file with any missing parents, or replaces the contents of one that exists. An mtime
// of 0 means the current time.
bool NtfsWriter::Write(const std::string& path_in, const std::string& bytes, long long mtime) {
  const std::string path = Rooted(path_in);
  if (!Mkdir(Parent(path))) return false;
  ntfs_inode* dir = ntfs_pathname_to_inode(volume_, nullptr, Parent(path).c_str());
  if (!dir) return Fail("parent of " + path);
  // Looked up in the open directory: a second open of it (as a look-up of
  // the whole path makes) would leave two copies of its index in memory.
  std::vector<ntfschar> name = Units(Leaf(path));
  // The look-up answers -1 as an unsigned value when there is no such name. Otherwise it is a file
  // reference, from which MREF drops the sequence number to leave the record number.
  const u64 found = ntfs_inode_lookup_by_name(dir, name.data(), static_cast<int>(name.size()));
  ntfs_inode* ni = found != static_cast<u64>(-1) ? ntfs_inode_open(volume_, MREF(found))
                                                 : ntfs_create(dir, const_cpu_to_le32(0), name.data(),
                                                               static_cast<u8>(name.size()), S_IFREG);
  if (!ni) {
    ntfs_inode_close(dir);
    return Fail("create " + path);
  }
  bool ok = false;
  if (ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0)) {
    // Emptying the stream first keeps the tail of longer old contents from surviving: 3 bytes
    // written over 10 leave a file of 3. Empty contents need no write after that.
    ok = ntfs_attr_truncate(na, 0) == 0 &&
         (bytes.empty() || ntfs_attr_pwrite(na, 0, static_cast<s64>(bytes.size()), bytes.data()) ==
                               static_cast<s64>(bytes.size()));
    ntfs_attr_close(na);
  }
  struct timespec when;
  when.tv_sec = mtime ? static_cast<time_t>(mtime) : time(nullptr);
  when.tv_nsec = 0;
  ni->last_data_change_time = timespec2ntfs(when);
  ni->last_mft_change_time = ni->last_data_change_time;
  // The first flag has the inode written back; the second also has the copies of its times and
  // sizes in the directory index brought up to date.
  NInoSetDirty(ni);
  NInoFileNameSetDirty(ni);
  ntfs_inode_close_in_dir(ni, dir);
  ntfs_inode_close(dir);
  return ok || Fail("write " + path);
}

bool NtfsWriter::AddAttributes(const std::string& path, uint32_t bits) {
  ntfs_inode* ni = ntfs_pathname_to_inode(volume_, nullptr, Rooted(path).c_str());
  if (!ni) return Fail("attributes of " + path);
  // The bits are added to those already set, none are cleared. They come in host byte order and
  // are converted to the little-endian form of the record.
  ni->flags = static_cast<FILE_ATTR_FLAGS>(ni->flags | cpu_to_le32(bits));
  NInoSetDirty(ni);
  NInoFileNameSetDirty(ni);
  // The changed record is written when the inode is closed, so the result of the close decides
  // success.
  return ntfs_inode_close(ni) == 0 || Fail("attributes of " + path);
}

bool NtfsWriter::SetDosName(const std::string& path, const std::string& alias) {
  ntfs_inode* ni = ntfs_pathname_to_inode(volume_, nullptr, Rooted(path).c_str());
  // A DOS name is an entry of its own in the directory's index, so the library needs the parent as
  // well as the file.
  ntfs_inode* dir = ntfs_pathname_to_inode(volume_, nullptr, Parent(Rooted(path)).c_str());
  if (!ni || !dir) return Fail("alias of " + path);
  // The library closes both inodes.
  return ntfs_set_ntfs_dos_name(ni, dir, alias.c_str(), alias.size(), 0) == 0 || Fail("alias of " + path);
}

bool NtfsWriter::AddStream(const std::string& path, const std::string& name, const std::string& bytes) {
  ntfs_inode* ni = ntfs_pathname_to_inode(volume_, nullptr, Rooted(path).c_str());
  if (!ni) return Fail("stream of " + path);
  std::vector<ntfschar> units = Units(name);
  // The named stream is first added empty, then opened by the same name and filled. The name is
  // what sets it apart from the unnamed data that Write replaces.
  bool ok = ntfs_attr_add(ni, AT_DATA, units.data(), static_cast<u32>(units.size()), nullptr, 0) == 0;
  if (ok) {
    ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, units.data(), static_cast<u32>(units.size()));
    ok = na && ntfs_attr_pwrite(na, 0, static_cast<s64>(bytes.size()), bytes.data()) ==
                   static_cast<s64>(bytes.size());
    if (na) ntfs_attr_close(na);
  }
  ntfs_inode_close(ni);
  return ok || Fail("stream of " + path);
}

bool NtfsWriter::MakeReparsePoint(const std::string& path) {
  ntfs_inode* ni = ntfs_pathname_to_inode(volume_, nullptr, Rooted(path).c_str());
  if (!ni) return Fail("reparse point " + path);
  // A directory gets a mount point's (junction's) tag, 0xA0000003, with an
  // empty target; a file deduplication's, 0x80000013, its data elsewhere.
  const bool directory = (ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0;
  // Both tags have zeros in their two middle bytes, so only the lowest and the highest byte
  // differ.
  const unsigned char tag_low = directory ? 0x03 : 0x13, tag_high = directory ? 0xA0 : 0x80;
  // The tag is little-endian, so 0xA0000003 starts as 03 00 00 A0. Next come the data length, 8,
  // in two bytes and two reserved ones, then 8 bytes of zeros: 16 in all.
  const unsigned char data[16] = {tag_low, 0x00, 0x00, tag_high, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const bool ok = ntfs_set_ntfs_reparse_data(ni, reinterpret_cast<const char*>(data), sizeof data, 0) == 0;
  ntfs_inode_close(ni);
  return ok || Fail("reparse point " + path);
}

// Removes one name. A file with other hard links keeps its data under those, and a directory has
// to be empty.
bool NtfsWriter::Remove(const std::string& path_in) {
  const std::string path = Rooted(path_in);
  ntfs_inode* ni = ntfs_pathname_to_inode(volume_, nullptr, path.c_str());
  ntfs_inode* dir = ntfs_pathname_to_inode(volume_, nullptr, Parent(path).c_str());
  if (!ni || !dir) return Fail("remove " + path);
  std::vector<ntfschar> name = Units(Leaf(path));
  // ntfs_delete closes both inodes.
  return ntfs_delete(volume_, path.c_str(), ni, dir, name.data(), static_cast<u8>(name.size())) == 0 ||
         Fail("remove " + path);
}

bool NtfsWriter::Link(const std::string& path, const std::string& new_path) {
  ntfs_inode* ni = ntfs_pathname_to_inode(volume_, nullptr, Rooted(path).c_str());
  if (!ni) return Fail("link " + path);
  // The directory of the new name must already exist: unlike Write, this does not create it.
  ntfs_inode* dir = ntfs_pathname_to_inode(volume_, nullptr, Parent(Rooted(new_path)).c_str());
  if (!dir) {
    ntfs_inode_close(ni);
    return Fail("link into " + new_path);
  }
  std::vector<ntfschar> name = Units(Leaf(new_path));
  const bool ok = ntfs_link(ni, dir, name.data(), static_cast<u8>(name.size())) == 0;
  // ntfs_link leaves both inodes open, unlike ntfs_delete, so they are closed here whether or not
  // it succeeded.
  ntfs_inode_close(dir);
  ntfs_inode_close(ni);
  return ok || Fail("link " + new_path);
}

bool NtfsWriter::CopyTreeIn(const std::string& host_dir) {
  // Directories still to be read, as paths relative to host_dir; the empty one is host_dir itself.
  // As each child is rel + "/" + name, the same string serves as its path on the volume.
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string rel = pending.back();
    pending.pop_back();
    DIR* d = opendir((host_dir + rel).c_str());
    if (!d) return Fail("open " + host_dir + rel);
    while (struct dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = rel + "/" + name;
      struct stat st;
      // stat follows symbolic links, so a link to a file is copied as that file's contents. An
      // entry that cannot be examined, or a file that cannot be opened, is passed over and does
      // not make the result false.
      if (stat((host_dir + child).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        // The comma expression closes the host directory before answering false.
        if (!Mkdir(child)) return closedir(d), false;
        pending.push_back(child);
        continue;
      }
      std::FILE* f = std::fopen((host_dir + child).c_str(), "rb");
      if (!f) continue;
      std::string bytes;
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      std::fclose(f);
      // The host file's modification time is carried over, except that Write takes a time of 0 as
      // the current one.
      if (!Write(child, bytes, st.st_mtime)) return closedir(d), false;
    }
    closedir(d);
  }
  return true;
}
