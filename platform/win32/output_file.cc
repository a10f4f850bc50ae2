// Output targets by an open that follows no reparse point: only a file on a
// disk may be replaced (not a directory, a link, or a device such as NUL,
// CON or a pipe under a file's name).
#include "platform/output_file.h"

#include <windows.h>

#include <string>

#include "platform/temp_file.h"
#include "platform/win32/drive_redirect.h"

OUTPUT_TARGET OutputTargetOf(const char* path) {
  if (!path || !*path) return OUTPUT_TARGET_USABLE;
  std::string room;
  HANDLE h =
      CreateFileA(W32Path(path, &room), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Nothing there (or nothing that opens): the creation beside it decides.
  if (h == INVALID_HANDLE_VALUE) return OUTPUT_TARGET_USABLE;
  BY_HANDLE_FILE_INFORMATION info;
  const bool file = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                    !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  CloseHandle(h);
  return file ? OUTPUT_TARGET_USABLE : OUTPUT_TARGET_REFUSED;
}

// The new file inherits its directory's security, as a file made by name
// would.
std::FILE* CreateOutputBeside(const char* target, char* out) {
  return CreateTempStreamBeside(target, "OUT", out);
}
