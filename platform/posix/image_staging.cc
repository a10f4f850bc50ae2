#include "platform/posix/image_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/image/block_window.h"
#include "platform/image/fat_writer.h"
#include "platform/image/partition_map.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/image_host_file.h"
#include "platform/posix/image_volume.h"
#ifdef SENTRINE_NTFS
#include "platform/ntfs/ntfs_file_write.h"
#endif
#include "platform/posix/native_ops.h"
#include "platform/random_bytes.h"
#include "platform/temp_file.h"

namespace {

struct Staged {
  std::string native;    // the host file, or "" for a name the changed program was moved to
  std::string aside_of;  // that program's own name while it stands aside
};

std::mutex g_mutex;
std::map<std::string, Staged> g_staged;  // by Key
std::set<std::string> g_aside;           // volume files moved aside (their own names, by Key)
ImageRepairProblem g_problem = IMAGE_REPAIR_OK;

std::string Key(const char* dos_path) {
  std::string k(dos_path);
  for (char& c : k) c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

// A file of the volume, unless it was moved aside.
bool OnVolume(const std::string& key, const char* dos_path) {
  FatEntry e;
  return !g_aside.count(key) && ImageEntryOf(dos_path, &e);
}

bool Taken(const std::string& key, const char* dos_path) {
  return g_staged.count(key) || OnVolume(key, dos_path);
}

// An image file seen through one write operation, read as a byte source.
class OperationSource : public BlockSource {
 public:
  OperationSource(const JournaledImage& op, uint64_t size) : op_(op), size_(size) {}
  uint64_t Size() const override { return size_; }
  int ReadAt(uint64_t offset, void* buf, size_t n) const override { return op_.Read(offset, buf, n); }

 private:
  const JournaledImage& op_;
  uint64_t size_;
};

std::string ReadHostFile(const std::string& native, bool* ok) {
  std::string bytes;
  *ok = false;
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 0xFFFFFFFFll) {
    bytes.resize(size_t(st.st_size));
    *ok = NativeReadFull(fd, bytes.empty() ? nullptr : &bytes[0], bytes.size()) == bytes.size();
  }
  if (fd >= 0) close(fd);
  return bytes;
}

ImageRepairProblem ProblemOf(ImageWriteCheck check) {
  switch (check) {
    case kImageWritable: return IMAGE_REPAIR_OK;
    case kImageReadOnly: return IMAGE_REPAIR_READ_ONLY;
    case kImageOnLoopDevice:
    case kImageMounted:
    case kImageLocked: return IMAGE_REPAIR_IN_USE;
    case kImageJournalLeft:
    case kImageJournalFailed: return IMAGE_REPAIR_JOURNAL;
    case kImageNoContainerReader:
    case kImageContainerRefused: return IMAGE_REPAIR_CONTAINER;
    case kImageCannotOpen: break;
  }
  return IMAGE_REPAIR_FAILED;
}

ImageRepairProblem ProblemOf(FatWriteResult r) {
  switch (r) {
    case kFatWriteOk: return IMAGE_REPAIR_OK;
    case kFatWriteDirty: return IMAGE_REPAIR_DIRTY;
    case kFatWriteNoSpace: return IMAGE_REPAIR_NO_ROOM;
    default: return IMAGE_REPAIR_FAILED;
  }
}

// The current time as a DOS date and time, as the reader gives a file's
// stamps (UTC).
void DosNow(uint16_t* date, uint16_t* time_of_day) {
  const std::time_t now = std::time(nullptr);
  struct tm tm;
  gmtime_r(&now, &tm);
  *date = NativeDosDate(static_cast<long long>(now));
  *time_of_day = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// The NTFS half of WriteIntoImage: the file at rest of the NTFS volume in
// window (at start of the image) takes bytes.
int WriteIntoNtfs(JournaledImage& op, const BlockSource& window, uint64_t start, const char* rest,
                  const std::string& bytes) {
#ifdef SENTRINE_NTFS
  const NtfsWriteResult r = ReplaceNtfsFile(op, window, start, rest, bytes);
  if (r == kNtfsWriteOk && op.Commit()) {
    g_problem = IMAGE_REPAIR_OK;
    return 1;
  }
  switch (r) {
    case kNtfsWriteHibernated: g_problem = IMAGE_REPAIR_HIBERNATED; break;
    case kNtfsWriteUncleanJournal: g_problem = IMAGE_REPAIR_UNCLEAN_JOURNAL; break;
    case kNtfsWriteDirty: g_problem = IMAGE_REPAIR_DIRTY; break;
    case kNtfsWriteNoSpace: g_problem = IMAGE_REPAIR_NO_ROOM; break;
    default: g_problem = IMAGE_REPAIR_FAILED;
  }
#else
  (void)window;
  (void)start;
  (void)rest;
  (void)bytes;
  g_problem = IMAGE_REPAIR_NO_NTFS;
#endif
  op.Abort();
  return 0;
}

// Writes the bytes of the host file native into the volume file at
// dos_path, as one journaled operation.
int WriteIntoImage(const std::string& native, const char* dos_path) {
  bool read = false;
  const std::string bytes = ReadHostFile(native, &read);
  unsigned disk_number = 0, partition = 0;
  std::string image;
  if (!read || !HasDriveLetter(dos_path) || !DrivePartition(dos_path[0], &disk_number, &partition) ||
      !ImageDrivePath(dos_path[0], &image)) {
    g_problem = IMAGE_REPAIR_FAILED;
    return 0;
  }
  ImageWriteCheck check;
  uint64_t disk_end = 0;
  std::unique_ptr<ImageHost> host = OpenImageWriteHost(image, &check, &disk_end);
  if (!host) {
    g_problem = ProblemOf(check);
    return 0;
  }
  JournaledImage op(*host, disk_end);
  const OperationSource disk(op, disk_end);
  PartitionMap map;
  ReadPartitionMap(disk, &map);
  const Partition* p = FindPartition(map, partition);
  if (!p) {
    g_problem = IMAGE_REPAIR_FAILED;
    return 0;
  }
  const uint64_t start = p->first_sector * 512;
  BlockWindow window(disk, start, p->sectors * 512);
  const char* rest = dos_path + 2;
  if (LooksLikeNtfs(window)) return WriteIntoNtfs(op, window, start, rest, bytes);
  FatVolume volume(window, kFatUtf8);
  const char* cut = std::strrchr(rest, '\\');
  const std::string parent_path = cut ? std::string(rest, cut) : std::string();
  FatEntry parent, file;
  FatWriteResult r = kFatWriteNotFound;
  if (!volume.valid()) {
    r = kFatWriteDamaged;
  } else if (volume.Lookup(parent_path.c_str(), &parent) && volume.Lookup(rest, &file)) {
    uint16_t date, time_of_day;
    DosNow(&date, &time_of_day);
    r = ReplaceFatFile(op, start, volume, parent, file, bytes, date, time_of_day);
  }
  if (r != kFatWriteOk || !op.Commit()) {
    g_problem = ProblemOf(r == kFatWriteOk ? kFatWriteFailed : r);
    op.Abort();
    return 0;
  }
  g_problem = IMAGE_REPAIR_OK;
  return 1;
}

// A staged name in the directory of beside.
std::string NameBeside(const char* beside, const char* prefix) {
  const char* cut = std::strrchr(beside, '\\');
  const std::string dir = cut ? std::string(beside, cut + 1) : std::string(beside, 2);
  unsigned char r[3] = {0, 0, 0};
  PlatformRandomBytes(r, sizeof r);
  char tail[8];
  std::snprintf(tail, sizeof tail, "%02X%02X%02X", r[0], r[1], r[2]);
  return dir + prefix + std::string(tail).substr(0, 5);
}

}  // namespace

std::FILE* StagedFopen(const char* dos_path, const char* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::string key = Key(dos_path);
  const auto it = g_staged.find(key);
  if (mode[0] == 'r')
    return it != g_staged.end() && !it->second.native.empty() ? std::fopen(it->second.native.c_str(), mode)
                                                              : nullptr;
  if (mode[0] != 'w' || Taken(key, dos_path)) return nullptr;
  g_problem = IMAGE_REPAIR_OK;  // a new candidate
  char native[260];
  if (!CreateTempFile("IMG", native)) return nullptr;
  std::FILE* f = std::fopen(native, "wb");
  if (!f) {
    unlink(native);
    return nullptr;
  }
  g_staged[key].native = native;
  return f;
}

int StagedTempBeside(const char* beside, const char* prefix, char* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  out[0] = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = NameBeside(beside, prefix);
    if (name.size() >= 260 || Taken(Key(name.c_str()), name.c_str())) continue;
    char native[260];
    if (!CreateTempFile("IMG", native)) return 0;
    g_staged[Key(name.c_str())].native = native;
    std::strcpy(out, name.c_str());
    return 1;
  }
  return 0;
}

int StagedMove(const char* from, const char* to) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!OnImageDrive(from) || !OnImageDrive(to) || std::toupper(from[0]) != std::toupper(to[0])) return 0;
  const std::string f = Key(from), t = Key(to);
  const auto source = g_staged.find(f);
  if (source == g_staged.end()) {
    // The changed program moves aside: its name now stands for nothing
    // until the candidate takes it.
    if (!OnVolume(f, from) || Taken(t, to)) return 0;
    g_staged[t].aside_of = f;
    g_aside.insert(f);
    return 1;
  }
  if (!source->second.aside_of.empty()) {
    // Back to its own name: the swap failed.
    if (source->second.aside_of != t) return 0;
    g_aside.erase(t);
    g_staged.erase(source);
    return 1;
  }
  if (g_aside.count(t)) {
    // The candidate onto the program's own name: its bytes go in place.
    if (!WriteIntoImage(source->second.native, to)) return 0;
    unlink(source->second.native.c_str());
    g_staged.erase(source);
    g_aside.erase(t);
    for (auto& s : g_staged)
      if (s.second.aside_of == t) s.second.aside_of = "-";  // what it stood for is gone
    return 1;
  }
  const auto target = g_staged.find(t);
  if (target != g_staged.end()) {
    // Only an empty name made to be moved onto may be replaced.
    struct stat st;
    if (target->second.native.empty() || stat(target->second.native.c_str(), &st) != 0 || st.st_size != 0)
      return 0;
    unlink(target->second.native.c_str());
    target->second = source->second;
  } else {
    if (OnVolume(t, to)) return 0;
    g_staged[t] = source->second;
  }
  g_staged.erase(f);
  return 1;
}

int StagedRemove(const char* dos_path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_staged.find(Key(dos_path));
  if (it == g_staged.end()) return 0;
  // A changed program standing aside is never deleted from the volume.
  if (!it->second.aside_of.empty() && it->second.aside_of != "-") return 0;
  if (!it->second.native.empty()) unlink(it->second.native.c_str());
  g_staged.erase(it);
  return 1;
}

bool StagedNative(const char* dos_path, std::string* native) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_staged.find(Key(dos_path));
  if (it == g_staged.end() || it->second.native.empty()) return false;
  *native = it->second.native;
  return true;
}

ImageRepairProblem LastImageRepairProblem() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_problem;
}

int StagedReplace(const char* from, const char* to) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!OnImageDrive(from) || !OnImageDrive(to) || std::toupper(from[0]) != std::toupper(to[0])) return 0;
    const std::string f = Key(from), t = Key(to);
    const auto source = g_staged.find(f);
    // A staged file onto a file of the volume: its bytes go in place, in one
    // journalled step, as a rename over the file would put them.
    if (source != g_staged.end() && source->second.aside_of.empty() && !source->second.native.empty() &&
        !g_staged.count(t) && OnVolume(t, to)) {
      if (!WriteIntoImage(source->second.native, to)) return 0;
      unlink(source->second.native.c_str());
      g_staged.erase(source);
      return 1;
    }
  }
  // Between staged names it is a move.
  return StagedMove(from, to);
}
