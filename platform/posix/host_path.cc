/*
 * Makes a DOS path an absolute native one, resolving links in its directory part only, so the last
 * component need not exist.
 */
#include "platform/host_path.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/dos_path.h"

int HostFullPath(const char* path, char* out) {
  std::string native;
  if (!path || !DosPathToNative(path, &native) || native.empty()) return 0;
  const std::string::size_type slash = native.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  char* resolved = realpath(dir.c_str(), nullptr);
  if (!resolved) return 0;
  std::string full = resolved;
  std::free(resolved);
  if (full != "/") full += '/';
  full += slash == std::string::npos ? native : native.substr(slash + 1);
  // At most 259 characters and the terminator fit in the 260 bytes the caller provides.
  if (full.size() >= 260) return 0;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return 1;
}
