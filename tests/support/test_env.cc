/*
 * Sets up the surroundings a test needs through one set of functions with two bodies, chosen at
 * compile time. The Windows half splits a mapping itself and passes the entries to redirections,
 * while the other half hands the whole string on in an environment variable. The settings belong
 * to the process and not to an object, so nothing here undoes them when a test ends.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/drive_redirect.h"
#else
#include <sys/time.h>
#endif

#ifdef _WIN32

namespace {

// "K=V;K=V" split into pairs; entries without '=' are left out.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& mapping) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  // An empty mapping still makes one pass, which adds nothing. For "A=1;B=2" the ends found are 3
  // and 7; the start then becomes 8, past the size of 7, and the loop stops.
  while (at <= mapping.size()) {
    std::size_t end = mapping.find(';', at);
    if (end == std::string::npos) end = mapping.size();
    const std::string entry = mapping.substr(at, end - at);
    const std::size_t eq = entry.find('=');
    // The first '=' divides the entry, so a value may itself contain '='.
    if (eq != std::string::npos) out.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    at = end + 1;
  }
  return out;
}

}  // namespace

// Both the C runtime's copy and the process's own environment, which the
// platform layer and started programs read.
void SetEnv(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
  SetEnvironmentVariableA(name, value.c_str());
}

void UnsetEnv(const char* name) {
  // An empty value makes the C runtime remove the variable; the Windows call below needs a null
  // pointer for the same result.
  _putenv_s(name, "");
  SetEnvironmentVariableA(name, nullptr);
}

void SetDrives(const std::string& mapping) {
  // Every letter is reset first, so the new mapping replaces the last one instead of adding to it.
  for (char c = 'A'; c <= 'Z'; ++c) RedirectDrive(c, nullptr);
  for (const auto& e : Entries(mapping))
    if (e.first.size() == 1) RedirectDrive(e.first[0], e.second.c_str());
}

void SetDisks(const std::string& mapping) {
  for (int d = 0; d < 256; ++d) RedirectSectorDrive(static_cast<unsigned char>(d), nullptr);
  for (const auto& e : Entries(mapping)) {
    // Base 0 accepts both notations: "0x80" gives 128 and "0" gives 0.
    const unsigned long drive = std::strtoul(e.first.c_str(), nullptr, 0);
    // Checked before the cast, which would turn 256 into drive 0.
    if (drive < 256) RedirectSectorDrive(static_cast<unsigned char>(drive), e.second.c_str());
  }
  if (mapping.empty()) {
    UnsetEnv("RWABS32_DISKS");
  } else {
    SetEnv("RWABS32_DISKS", mapping);
  }
}

void SetSearchPath(const std::string& text) {
  if (text.empty()) {
    UnsetEnv("PATH");
  } else {
    SetEnv("PATH", text);
  }
}

bool SetFileTime(const std::string& native, long long when) {
  HANDLE h = CreateFileA(native.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // FILETIME counts 100-nanosecond steps from 1601, so the seconds between 1601 and 1970 are added
  // before scaling. A time of 0 becomes 116444736000000000.
  const unsigned long long ticks = static_cast<unsigned long long>(when + 11644473600ll) * 10000000ull;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // The leading :: picks the Windows function. The null leaves the creation time alone; last
  // access and last write both get the new time.
  const bool ok = ::SetFileTime(h, nullptr, &ft, &ft) != 0;
  CloseHandle(h);
  return ok;
}

#else

void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void UnsetEnv(const char* name) { unsetenv(name); }

void SetDrives(const std::string& mapping) {
  if (mapping.empty()) {
    unsetenv("SENTRINE_DRIVES");
  } else {
    setenv("SENTRINE_DRIVES", mapping.c_str(), 1);
  }
}

void SetDisks(const std::string& mapping) {
  if (mapping.empty()) {
    unsetenv("SENTRINE_DISKS");
  } else {
    setenv("SENTRINE_DISKS", mapping.c_str(), 1);
  }
}

void SetSearchPath(const std::string& text) {
  if (text.empty()) {
    unsetenv("SENTRINE_PATH");
  } else {
    setenv("SENTRINE_PATH", text.c_str(), 1);
  }
}

bool SetFileTime(const std::string& native, long long when) {
  struct timeval times[2];
  // Access and modification time are set alike, to a whole second.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
  times[0].tv_usec = times[1].tv_usec = 0;
  return utimes(native.c_str(), times) == 0;
}

#endif
