// Small POSIX helpers shared by the back end: whole transfers that survive
// EINTR and short counts, and the rename forms the platform layer offers.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

// Reads until n bytes, the end of the file or an error; answers the count.
std::size_t NativeReadFull(int fd, void* buf, std::size_t n);
// Writes until n bytes or an error; answers the count.
std::size_t NativeWriteFull(int fd, const void* buf, std::size_t n);
// The same at the file position at, leaving the descriptor's offset alone.
// A short read that reaches known_end (the size of a regular file when it
// was opened) is taken as the end, without a further read to confirm it.
std::size_t NativePreadFull(int fd, void* buf, std::size_t n, unsigned long long at,
                            unsigned long long known_end = ~0ull);
std::size_t NativePwriteFull(int fd, const void* buf, std::size_t n, unsigned long long at);
// Renames, failing when `to` exists; across file systems by copy and delete.
// 1 on success.
int NativeRenameNoReplace(const std::string& from, const std::string& to);
// Copies from to a new file beside `to`, syncs it and renames it over `to`,
// then deletes from: a move across file systems. 1 on success.
int NativeMoveByCopy(const std::string& from, const std::string& to);
// Syncs the directory holding path, so that a rename in it is durable.
void NativeSyncDirectoryOf(const std::string& path);
// The temporary directory's rule: a directory (or file) of this status may
// be written by others and is not sticky, so anyone could replace what it
// holds.
bool NativeOpenToOthers(const struct stat& st);

// A file's change time (st_ctim) in nanoseconds: any write, truncation or
// change of its status moves it.
long long NativeChangeTime(const struct stat& st);
// Whether the open file fd no longer has the size and change time it had
// when opened (a writer was at work meanwhile).
bool NativeChangedSinceOpen(int fd, unsigned long long open_size, long long open_changed);

// The low 32 bits, as the system's sizes hold them.
inline unsigned long Low32(unsigned long long v) { return static_cast<unsigned long>(v & 0xFFFFFFFFull); }
// The DOS date of a time: bits 15-9 years since 1980, 8-5 month, 4-0 day,
// in UTC; 0 outside 1980..2107, the range a DOS date can hold.
unsigned short NativeDosDate(long long seconds_since_1970);

// A host directory read whole, entry names with readdir's types, and kept
// open while a listing of it runs. While registered it is found by the DOS
// name of the directory, so that a file named inside it opens relative to
// the open directory (no second resolution of the whole path) and a
// name-only listing of the same directory reads no entries again; only by
// the thread that opened it.
// Registration is limited to DOS paths with a drive letter; each lookup
// checks that the drive mapping is still the one the directory was resolved
// under.
struct NativeListing {
  std::string dos_dir;  // as the listing names it, no trailing '\'
  std::string drives;   // SENTRINE_DRIVES when resolved
  bool drives_set = false;
  DIR* dir = nullptr;
  int fd = -1;                       // dirfd(dir)
  std::string names;                 // every entry's name, each ending in '\0'
  std::vector<std::size_t> offsets;  // where each name starts in names
  std::vector<unsigned char> types;  // readdir's type of each entry
  NativeListing* next = nullptr;     // the registry
  bool registered = false;
};

// Opens and reads the host directory native ("." and ".." included, as
// readdir gives them); registers it under dos_dir when that has a drive
// letter. Null when the directory cannot be opened.
NativeListing* NativeListingOpen(const char* dos_dir, const std::string& native);
// The same for the directory name inside the open directory parent_fd,
// opened with O_DIRECTORY|O_NOFOLLOW: a symbolic link put in its place is
// never followed. With identity, the directory must be the one a listing
// saw (identity[0] device, identity[1] inode); null when it is not.
NativeListing* NativeListingOpenAt(const char* dos_dir, int parent_fd, const char* name,
                                   const unsigned long long* identity = nullptr);
// Unregisters and closes; null is allowed. By the thread that opened it, or
// once that thread has ended.
void NativeListingClose(NativeListing* listing);
// The registered listing of the DOS directory dos_dir[0 .. len), or null.
const NativeListing* NativeListingFind(const char* dos_dir, std::size_t len);
// The descriptor of the registered listing of the directory that dos_path
// names an entry of, with the entry's own name in *leaf; -1 when no such
// listing is registered or the last component is not a plain name.
int NativeListingDirectoryOf(const char* dos_path, const char** leaf);
