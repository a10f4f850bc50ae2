/*
 * Makes a path absolute, after any drive redirection, in a buffer of 260 bytes.
 */
#include "platform/host_path.h"

#include <windows.h>

#include <string>

#include "platform/win32/drive_redirect.h"

int HostFullPath(const char* path, char* out) {
  if (!path) return 0;
  std::string room;
  const DWORD n = GetFullPathNameA(W32Path(path, &room), 260, out, nullptr);
  // When the buffer is too small the call returns the size needed, so 260 or more is failure.
  return n > 0 && n < 260 ? 1 : 0;
}
