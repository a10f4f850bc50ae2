/*
 * Passes the bare name of each file in a directory to fn, leaving out subdirectories and devices.
 */
#include "platform/file_names.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win32/drive_redirect.h"

int ListFileNames(const char* dir, void (*fn)(const char* name, void* context), void* context) {
  if (!dir || !fn) return 0;
  std::string dos(dir);
  while (dos.size() > 2 && dos.back() == '\\') dos.pop_back();  // "C:\UTIL\" lists C:\UTIL
  if (dos.size() == 3 && dos[1] == ':' && dos[2] == '\\') dos.resize(2);
  const std::string pattern = (dos.empty() ? std::string(".") : dos) + "\\*.*";
  std::string room;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(W32Path(pattern.c_str(), &room), &data);
  // A directory with nothing to match is a successful, empty listing; other errors, such as a
  // missing path, give 0.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0;
  const std::size_t dir_len = dos.size();
  do {
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
    // Directory, separator and name must fit 260 bytes with the null: a 250-character directory
    // admits names of up to 8.
    if (dir_len + 1 + std::strlen(data.cFileName) > 259) continue;
    fn(data.cFileName, context);
  } while (FindNextFileA(h, &data));
  FindClose(h);
  return 1;
}
