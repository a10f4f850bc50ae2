// File names with readdir's entry types, so that only entries whose type is
// not known from the listing (links, unknown types) are looked at with
// fstatat.
#include "platform/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/posix/dos_path.h"

int ListFileNames(const char* dir, void (*fn)(const char* name, void* context), void* context) {
  if (!dir || !fn) return 0;
  std::string dos(dir);
  while (dos.size() > 2 && dos.back() == '\\') dos.pop_back();  // "C:\UTIL\" lists C:\UTIL
  if (dos.size() == 3 && dos[1] == ':' && dos[2] == '\\') dos.resize(2);
  std::string native;
  if (!DosPathToNative(dos.empty() ? "." : dos.c_str(), &native)) return 0;
  if (native.empty()) native = "/";
  DIR* d = opendir(native.c_str());
  if (!d) return 0;
  const std::size_t dir_len = dos.size();
  const int dfd = dirfd(d);
  while (struct dirent* e = readdir(d)) {
    const char* n = e->d_name;
    const std::size_t len = std::strlen(n);
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    if (std::strchr(n, '\\') || dir_len + 1 + len > 259) continue;
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      regular = fstatat(dfd, n, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) fn(n, context);
  }
  closedir(d);
  return 1;
}
