// The size of a file from its directory entry, without opening it.
#include <cstring>

#include "engine/engine.h"
#include "platform/directory.h"

unsigned long UnopenSize(const char* name) {
  if (!name) return 0;
  std::size_t len = std::strlen(name);
  if (len == 0 || len >= 260) return 0;
  // The listing takes '\' as the separator; '/' separates as well.
  char pattern[260];
  for (std::size_t i = 0; i <= len; ++i) pattern[i] = name[i] == '/' ? '\\' : name[i];
  W32Directory* listing = new (MEMORY_FAR) W32Directory(pattern);
  if (!listing) return 0;
  unsigned long size = 0;
  listing->First();
  // The first matching entry answers; a directory has no size.
  if (!listing->End() && listing->CurrentIs() == 0) {
    File* entry = listing->CurrentFile();
    if (entry) size = entry->Size() & 0xFFFFFFFFul;
  }
  delete listing;
  return size;
}
