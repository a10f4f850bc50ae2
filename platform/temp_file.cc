// The steps every back end takes before it makes a temporary file: the
// answer emptied and, for the streams that data is written to, the fault
// seam's opens consulted (platform/fault_injection.h).
#include "platform/temp_file.h"

#include "platform/fault_injection.h"
#include "platform/temp_file_host.h"

int CreateTempFile(const char* prefix, char* out) {
  out[0] = 0;
  return HostTempFile(prefix, out);
}

int CreateTempFileBeside(const char* beside, const char* prefix, char* out) {
  out[0] = 0;
  return HostTempFileBeside(beside, prefix, out);
}

std::FILE* CreateTempStream(const char* prefix, char* out) {
  out[0] = 0;
  if (FaultShouldFail(FAULT_OPEN)) return nullptr;
  return HostTempStream(prefix, out);
}

std::FILE* CreateTempStreamBeside(const char* beside, const char* prefix, char* out) {
  out[0] = 0;
  if (FaultShouldFail(FAULT_OPEN)) return nullptr;
  return HostTempStreamBeside(beside, prefix, out);
}
