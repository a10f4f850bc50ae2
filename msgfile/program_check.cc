/*
 * Takes a file's size and CRC-32 in one pass of 8 KB reads.
 */
#include "msgfile/program_check.h"

#include <cstdio>

#include "platform/stdio_file.h"

int ComputeProgramCheck(const char* path, ProgramCheckValue* out) {
  std::FILE* f = PlatformFopen(path, "rb");
  if (!f) return 0;
  unsigned char buffer[8192];
  uint64_t size = 0;
  uint32_t crc = 0;
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    crc = Crc32Update(crc, buffer, got);
    size += got;
  }
  // fread answers 0 at the end and on an error alike, so ferror tells them apart; on failure *out
  // stays untouched.
  const bool ok = !std::ferror(f) && size <= 0xFFFFFFFFu;
  PlatformFclose(f);
  if (!ok) return 0;
  out->size = static_cast<uint32_t>(size);
  out->crc = crc;
  return 1;
}
