#include "platform/replace_swap.h"

#include "platform/stdio_file.h"
#include "platform/temp_file.h"

int ReplaceBySwap(const char* from, const char* to) {
  // Reserve a unique name beside the target, then free it for the rename.
  char aside[260];
  if (!CreateTempFileBeside(to, "OLD", aside)) return 0;
  PlatformRemove(aside);
  if (!PlatformRename(to, aside)) {
    // Nothing there to move aside: the new file takes the free name (a
    // rename never replaces, so a target that is there but could not be
    // moved stays as it is).
    return PlatformRename(from, to);
  }
  if (!PlatformRename(from, to)) {
    // Put the old file back; the new one stays where it was.
    PlatformRename(aside, to);
    return 0;
  }
  PlatformRemove(aside);
  return 1;
}
