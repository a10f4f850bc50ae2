// Temporary files made with mkstemp: the name and the file come into being
// together, exclusively, readable by the owner only.
#include "platform/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/dos_path.h"
#include "platform/stdio_file.h"

namespace {

const std::size_t kPathRoom = 259;

// Creates <native_dir>/<prefix>XXXXXX; answers the file's own name.
bool MakeIn(const std::string& native_dir, const char* prefix, std::string* made) {
  std::string templ = native_dir;
  if (!templ.empty() && templ.back() != '/') templ += '/';
  templ += prefix;
  templ += "XXXXXX";
  int fd = mkstemp(&templ[0]);
  if (fd < 0) return false;
  close(fd);
  *made = templ.substr(templ.size() - std::strlen(prefix) - 6);
  if (templ.size() > kPathRoom) {  // created but unusable in a path buffer
    unlink(templ.c_str());
    return false;
  }
  return true;
}

bool ValidPrefix(const char* prefix) {
  return prefix && std::strlen(prefix) <= 8 && !std::strpbrk(prefix, "/\\");
}

}  // namespace

int CreateTempFile(const char* prefix, char* out) {
  out[0] = 0;
  if (!ValidPrefix(prefix)) return 0;
  const char* dirs[] = {getenv("TMP"), getenv("TMPDIR"), "/tmp"};
  for (const char* d : dirs) {
    if (!d || !*d) continue;
    std::string native;
    if (!DosPathToNative(d, &native)) continue;
    std::string name;
    if (!MakeIn(native, prefix, &name)) continue;
    std::string full = native;
    if (full.back() != '/') full += '/';
    full += name;
    std::strcpy(out, full.c_str());
    return 1;
  }
  return 0;
}

// The answer keeps the form of `beside`: beside a DOS path it is a DOS path
// in the same directory, so that it can replace that file by a rename.
int CreateTempFileBeside(const char* beside, const char* prefix, char* out) {
  out[0] = 0;
  if (!beside || !ValidPrefix(prefix)) return 0;
  char dir[260];
  PlatformDirectoryOf(beside, dir);
  std::string native;
  if (!DosPathToNative(dir[0] ? dir : ".", &native)) return 0;
  // Named after the file it stands beside, so that a leftover of a killed
  // run can be told from another database's files in the same directory.
  const std::string tagged = std::string(beside + std::strlen(dir)) + "." + prefix;
  std::string name;
  if (!MakeIn(native.empty() ? "/" : native, tagged.c_str(), &name)) return 0;
  std::string full = std::string(dir) + name;
  if (full.size() > kPathRoom) {
    std::string made = native;
    if (made.back() != '/') made += '/';
    unlink((made + name).c_str());
    return 0;
  }
  std::strcpy(out, full.c_str());
  return 1;
}
