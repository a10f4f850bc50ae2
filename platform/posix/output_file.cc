// Output targets by lstat: the name itself, never what a link leads to.
#include "platform/output_file.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix/dos_path.h"
#include "platform/temp_file.h"

namespace {

// A name that does not resolve (a missing directory) is left to the
// creation beside it, which fails.
bool StatusOfName(const char* path, struct stat* st, bool* absent) {
  std::string native;
  *absent = false;
  if (!path || !DosPathToNative(path, &native) || native.empty()) return false;
  if (lstat(native.c_str(), st) == 0) return true;
  *absent = errno == ENOENT || errno == ENOTDIR;
  return false;
}

}  // namespace

OUTPUT_TARGET OutputTargetOf(const char* path) {
  struct stat st;
  bool absent;
  if (!StatusOfName(path, &st, &absent)) return OUTPUT_TARGET_USABLE;
  return S_ISREG(st.st_mode) ? OUTPUT_TARGET_USABLE : OUTPUT_TARGET_REFUSED;
}

std::FILE* CreateOutputBeside(const char* target, char* out) {
  std::FILE* f = CreateTempStreamBeside(target, "OUT", out);
  if (!f) return nullptr;
  // The temporary file is the owner's alone; the output is to be read as
  // the file it replaces was, or as any file the user makes.
  struct stat st;
  bool absent;
  mode_t mode;
  if (StatusOfName(target, &st, &absent) && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 0777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fileno(f), mode);
  return f;
}
