// rwabs32.dll, the kit's sector-access library, as the program calls it:
//
//   "rwabs32"     (rw, drive, cylinder, head, sector, buffer): rw 2 reads, 3
//                 writes one sector; 0 on success. The sectors are those of
//                 the disk images the setting RWABS32_DISKS names
//                 (kit/disk_images.h).
//   "_Corvo_1_32" (function, argument, status): the resident guard's switch.
//                 The argument ',' switches the function letter's guard
//                 off, '?' back on. The state is kept in the file the
//                 setting RWABS32_GUARD names, one line "LETTER=on|off" per
//                 letter ever switched, so that it lasts from one load of
//                 the library to the next and can be read from outside.
//
// Both use the standard calling convention (the callee removes the
// arguments). Settings are environment variables of the calling process.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "kit/disk_images.h"

namespace {

enum TransferError {
  NO_IMAGE = 2,        // the drive has no image
  OUTSIDE = 3,         // the address lies outside the geometry or the image
  CANNOT_OPEN = 4,     // the image cannot be opened
  TRANSFER_FAILED = 5  // reading or writing failed
};

std::string Setting(const char* name) {
  char value[1024];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

std::map<char, bool> ReadGuardState(const std::string& file) {
  std::map<char, bool> state;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return state;
  char line[64];
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] && line[1] == '=') state[line[0]] = std::strncmp(line + 2, "on", 2) == 0;
  }
  std::fclose(f);
  return state;
}

bool WriteGuardState(const std::string& file, const std::map<char, bool>& state) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  for (const auto& s : state) std::fprintf(f, "%c=%s\n", s.first, s.second ? "on" : "off");
  return std::fclose(f) == 0;
}

}  // namespace

extern "C" int __stdcall Rwabs32Transfer(unsigned char rw, unsigned char drive, unsigned short cylinder,
                                         unsigned short head, unsigned short sector, unsigned char* buffer) {
  if ((rw != 2 && rw != 3) || !buffer) return OUTSIDE;
  DiskImage image;
  const std::string setting = Setting("RWABS32_DISKS");
  if (!FindDiskImage(setting.c_str(), drive, &image)) return NO_IMAGE;
  if (sector < 1 || sector > image.sectors || head >= image.heads) return OUTSIDE;
  const unsigned long long offset =
      static_cast<unsigned long long>(image.bytes) *
      ((sector - 1) + static_cast<unsigned long long>(image.sectors) *
                          (head + static_cast<unsigned long long>(image.heads) * cylinder));
  HANDLE h =
      CreateFileA(image.path.c_str(), rw == 3 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return CANNOT_OPEN;
  int result = 0;
  LARGE_INTEGER size, at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  // The sector must lie wholly inside the image: a write never makes it grow.
  if (!GetFileSizeEx(h, &size) || offset + image.bytes > static_cast<unsigned long long>(size.QuadPart)) {
    result = OUTSIDE;
  } else if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    result = TRANSFER_FAILED;
  } else {
    DWORD done = 0;
    const BOOL ok = rw == 2 ? ReadFile(h, buffer, image.bytes, &done, nullptr)
                            : WriteFile(h, buffer, image.bytes, &done, nullptr);
    if (!ok || done != image.bytes || (rw == 3 && !FlushFileBuffers(h))) result = TRANSFER_FAILED;
  }
  CloseHandle(h);
  return result;
}

// The status is 0 when the switch took effect, 1 when the state could not be
// kept.
extern "C" void __stdcall GuardSwitch(char function, char argument, unsigned short* status) {
  const std::string file = Setting("RWABS32_GUARD");
  bool kept = true;
  if (!file.empty() && (argument == ',' || argument == '?')) {
    std::map<char, bool> state = ReadGuardState(file);
    state[function] = argument == '?';
    kept = WriteGuardState(file, state);
  }
  if (status) *status = kept ? 0 : 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
