/*
 * Fills a FileStamp from a path or an open stream; both go through FromStat, so their fields are
 * comparable.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

#include <string>

#include "platform/posix/dos_path.h"

namespace {

void FromStat(const struct stat& st, FileStamp* out) {
  out->device = static_cast<uint64_t>(st.st_dev);
  out->file_id = static_cast<uint64_t>(st.st_ino);
  out->size = static_cast<uint64_t>(st.st_size);
  // Widened before multiplying: 2 s and 5 ns give 2000000005.
  out->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

int FileStampOf(const char* path, FileStamp* out) {
  std::string native;
  struct stat st;
  if (!path || !out || !DosPathToNative(path, &native) || native.empty() || stat(native.c_str(), &st) != 0)
    return 0;
  FromStat(st, out);
  return 1;
}

int FileStampOfStream(std::FILE* f, FileStamp* out) {
  struct stat st;
  // Asks the descriptor, so bytes still in the stream's buffer are not counted.
  if (!f || !out || fstat(fileno(f), &st) != 0) return 0;
  FromStat(st, out);
  return 1;
}
