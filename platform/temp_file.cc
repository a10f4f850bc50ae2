// The steps every back end takes around making a temporary file: the
// answer emptied, the fault seam's opens consulted for the streams that
// data is written to (platform/fault_injection.h), and the name removed of
// a stream that could not be had.
#include "platform/temp_file.h"

#include <cstring>

#include "platform/fault_injection.h"
#include "platform/stdio_file.h"
#include "platform/temp_file_host.h"

int CreateTempFile(const char* prefix, char* out) {
  out[0] = 0;
  std::string made;
  const intptr_t handle = HostMakeTemp(prefix, false, &made);
  if (handle == -1) return 0;
  HostCloseTemp(handle);
  std::strcpy(out, made.c_str());
  return 1;
}

int CreateTempFileBeside(const char* beside, const char* prefix, char* out) {
  out[0] = 0;
  return HostTempFileBeside(beside, prefix, out);
}

std::FILE* CreateTempStream(const char* prefix, char* out) {
  out[0] = 0;
  if (FaultShouldFail(FAULT_OPEN)) return nullptr;
  std::string made;
  const intptr_t handle = HostMakeTemp(prefix, true, &made);
  if (handle == -1) return nullptr;
  std::FILE* f = HostTempStreamOf(handle);
  if (!f) {
    if (!made.empty()) PlatformRemove(made.c_str());
    return nullptr;
  }
  std::strcpy(out, made.c_str());
  return f;
}

std::FILE* CreateTempStreamBeside(const char* beside, const char* prefix, char* out) {
  out[0] = 0;
  if (FaultShouldFail(FAULT_OPEN)) return nullptr;
  return HostTempStreamBeside(beside, prefix, out);
}
