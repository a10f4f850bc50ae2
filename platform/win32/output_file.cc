// Output targets by an open that follows no reparse point: only a file on a
// disk may be replaced (not a directory, a link, or a device such as NUL,
// CON or a pipe under a file's name).
#include "platform/output_file.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/temp_file.h"
#include "platform/win32/drive_redirect.h"

namespace {

HANDLE OpenName(const char* native, DWORD access) {
  return CreateFileA(native, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A device namespace path ("\\.\PIPE\x") or a reserved device name as
// the last component, with or without an extension ("C:\DOS\CON",
// "NUL.TXT"): a device wherever it is named, whether it opens now or not.
bool DeviceName(const char* path) {
  if (std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "//./", 4) == 0) return true;
  const char* leaf = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
  std::string base;
  for (const char* p = leaf; *p && *p != '.'; ++p)
    base += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices)
    if (base == d) return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

OUTPUT_TARGET OutputTargetOf(const char* path) {
  if (!path || !*path) return OUTPUT_TARGET_USABLE;
  if (DeviceName(path)) return OUTPUT_TARGET_REFUSED;
  std::string room;
  const char* native = W32Path(path, &room);
  HANDLE h = OpenName(native, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return OUTPUT_TARGET_USABLE;
    // Some devices (the console) open only for a transfer.
    h = OpenName(native, GENERIC_READ);
  }
  // Nothing that opens: the creation beside it and the replace decide.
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
