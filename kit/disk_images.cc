/*
 * Walks the ';'-separated entries from left to right and fills the caller's structure from the
 * first usable one whose number equals the drive, so a later duplicate has no effect.
 */
#include "kit/disk_images.h"

#include <cstdlib>
#include <cstring>

bool FindDiskImage(const char* setting, unsigned char drive, DiskImage* out) {
  if (!setting) return false;
  const std::string text(setting);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == entry.size()) continue;
    const std::string key = entry.substr(0, eq);
    char* stop = nullptr;
    // Base 0 also reads a leading 0 as octal, so "010" means drive 8; characters left over after
    // the number make the entry skipped.
    const unsigned long number = std::strtoul(key.c_str(), &stop, 0);
    if (*stop || number != drive) continue;
    out->path = entry.substr(eq + 1);
    out->heads = drive <= 1 ? 2 : 255;
    out->sectors = drive <= 1 ? 18 : 63;
    out->bytes = 512;
    return true;
  }
  return false;
}
