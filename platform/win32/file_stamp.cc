/*
 * Stamps a file by path or by open stream; both ways end in FromHandle, so they fill in the same
 * fields from the same source.
 */
#include "platform/file_stamp.h"

#include <windows.h>
#include <io.h>

#include <string>

#include "platform/win32/drive_redirect.h"

namespace {

// The volume, the file's index on it, its size and its last write (in
// nanoseconds since 1601).
int FromHandle(HANDLE h, FileStamp* out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return 0;
  out->device = info.dwVolumeSerialNumber;
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32: halves 1
  // and 5 give 4294967301.
  out->file_id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const uint64_t ticks =
      (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  out->modified_ns = static_cast<int64_t>(ticks) * 100;
  return 1;
}

}  // namespace

int FileStampOf(const char* path, FileStamp* out) {
  if (!path || !*path || !out) return 0;
  std::string room;
  // Access 0 asks for metadata only, and full sharing admits files others have open. Directories
  // fail to open without FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileA(W32Path(path, &room), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  const int ok = FromHandle(h, out);
  CloseHandle(h);
  return ok;
}

int FileStampOfStream(std::FILE* f, FileStamp* out) {
  if (!f || !out) return 0;
  // The handle still belongs to f, so it is not closed here.
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  return h != INVALID_HANDLE_VALUE && FromHandle(h, out);
}
