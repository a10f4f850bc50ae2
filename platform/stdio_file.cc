// The steps every platform takes around its stream and rename calls: the
// arguments checked, the fault seam consulted, the swap used where the
// system cannot replace a file in one step. The system calls themselves
// are the back end's (platform/stdio_file_host.h).
#include "platform/stdio_file.h"

#include <cstring>

#include "platform/disk.h"
#include "platform/fault_injection.h"
#include "platform/replace_swap.h"
#include "platform/stdio_file_host.h"
#include "support/ascii_fold.h"

namespace {

// false for a mode fopen would refuse.
bool ParseMode(const char* mode, FopenMode* m) {
  if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') return false;
  m->kind = mode[0];
  for (const char* p = mode + 1; *p; ++p) {
    if (*p == '+') m->plus = true;
    if (*p == 'x') m->exclusive = true;
  }
  m->writes = m->kind != 'r' || m->plus;
  return true;
}

bool Named(const char* path) { return path && *path; }

// The Windows 95 kind cannot rename over an existing file.
bool ReplacesInOneStep() { return GetWin32Type(nullptr, 0) != WIN32_TYPE_WIN95; }

}  // namespace

std::FILE* PlatformFopen(const char* path, const char* mode) {
  FopenMode m;
  if (!Named(path) || !mode || !ParseMode(mode, &m)) return nullptr;
  if (m.writes && FaultShouldFail(FAULT_OPEN)) return nullptr;
  return HostFopen(path, mode, m);
}

std::size_t PlatformFwrite(const void* data, std::size_t size, std::size_t count, std::FILE* f) {
  if (FaultShouldFail(FAULT_WRITE) || !FaultTakeRoom(static_cast<unsigned long long>(size) * count)) return 0;
  return std::fwrite(data, size, count, f);
}

int PlatformFflush(std::FILE* f) {
  if (FaultShouldFail(FAULT_FLUSH)) return 0;
  return std::fflush(f) == 0 ? 1 : 0;
}

int PlatformFsync(std::FILE* f) {
  if (!PlatformFflush(f)) return 0;
  return HostSyncStream(f);
}

int PlatformFclose(std::FILE* f) {
  // The stream is released even when the close is made to fail.
  const bool fail = FaultShouldFail(FAULT_CLOSE);
  const int closed = std::fclose(f) == 0;
  return closed && !fail ? 1 : 0;
}

// A rename never replaces an existing file, on every platform, so callers
// behave alike everywhere; PlatformReplace is the replacing form.
int PlatformRename(const char* from, const char* to) {
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  if (!Named(from) || !Named(to)) return 0;
  return HostRename(from, to);
}

int PlatformReplace(const char* from, const char* to) {
  if (!Named(from) || !Named(to) || !HostFileToFile(from, to)) return 0;
  if (FaultShouldFail(FAULT_NO_ATOMIC_REPLACE) || !ReplacesInOneStep()) return ReplaceBySwap(from, to);
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  return HostReplace(from, to);
}

// Where a file cannot be renamed over another, an existing target is
// swapped out as by PlatformReplace.
int PlatformMove(const char* from, const char* to) {
  if (!Named(from) || !Named(to) || !HostFileToFile(from, to)) return 0;
  if (!ReplacesInOneStep()) return Exist(to) ? ReplaceBySwap(from, to) : PlatformRename(from, to);
  if (FaultShouldFail(FAULT_RENAME)) return 0;
  return HostMove(from, to);
}

int PlatformRemove(const char* path) { return Named(path) ? HostRemove(path) : 0; }

void PlatformDirectoryOf(const char* path, char* out) {
  out[0] = 0;
  if (!path) return;
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') cut = p + 1;
  const unsigned char letter = AsciiUpper(static_cast<unsigned char>(path[0]));
  if (!cut && letter >= 'A' && letter <= 'Z' && path[1] == ':') cut = path + 2;  // "C:FILE" lies in "C:"
  if (!cut) return;
  std::size_t n = static_cast<std::size_t>(cut - path);
  if (n > 259) n = 259;
  std::memcpy(out, path, n);
  out[n] = 0;
}
