// The stream calls that are the same on every platform: the C library's,
// behind the fault seam.
#include "platform/stdio_file.h"

#include "platform/fault_injection.h"

int PlatformFflush(std::FILE* f) {
  if (FaultShouldFail(FAULT_FLUSH)) return 0;
  return std::fflush(f) == 0 ? 1 : 0;
}

int PlatformFclose(std::FILE* f) {
  // The stream is released even when the close is made to fail.
  const bool fail = FaultShouldFail(FAULT_CLOSE);
  const int closed = std::fclose(f) == 0;
  return closed && !fail ? 1 : 0;
}
