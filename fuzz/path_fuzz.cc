// Path translation and wildcard matching with hostile names: the input is
// split at its first zero byte into a pattern and a name (or a path).
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/directory.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/posix/dos_path.h"
#include "platform/stdio_file.h"
#include "platform/wildcard.h"

namespace {

std::string root;

void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// C: is a small directory tree made once, so that exact and case-folded
// look-ups both get exercised.
void MakeRoot() {
  char templ[] = "/tmp/sentrine-path-fuzz-XXXXXX";
  const char* made = mkdtemp(templ);
  if (!made) abort();
  root = made;
  atexit(RemoveRoot);
  mkdir((root + "/Dos").c_str(), 0700);
  mkdir((root + "/Dos/Sub").c_str(), 0700);
  close(open((root + "/Dos/Format.Com").c_str(), O_CREAT | O_WRONLY, 0600));
  setenv("SENTRINE_DRIVES", ("C=" + root + ";D=" + root + "/Dos").c_str(), 1);
}

void Check(bool ok) {
  if (!ok) abort();
}

// A translated path on a mapped drive stays below the mapped directory.
void CheckTranslation(const char* path) {
  std::string native;
  if (!DosPathToNative(path, &native)) return;
  if (!HasDriveLetter(path)) return;
  const char letter = path[0] & ~0x20;
  if (letter != 'C' && letter != 'D') abort();  // only C: and D: are mapped
  Check(native.compare(0, root.size(), root) == 0);
  for (std::string::size_type at = 0; (at = native.find("/..", at)) != std::string::npos; ++at) {
    const char after = native[at + 3];
    Check(after != '/' && after != 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (root.empty()) MakeRoot();
  if (size > 600) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string::size_type zero = input.find('\0');
  std::string pattern = input.substr(0, zero);
  std::string name = zero == std::string::npos ? input : input.substr(zero + 1);
  name = name.substr(0, name.find('\0'));

  // Wildcards: a name without wildcards matches itself, "*" matches all.
  const int m = WildcardMatch(pattern.c_str(), name.c_str());
  Check(m == 0 || m == 1);
  Check(WildcardMatch("*", name.c_str()) == 1);
  if (!HasWildcard(name.c_str())) Check(WildcardMatch(name.c_str(), name.c_str()) == 1);

  // Paths: translation, splitting and the names a File or Directory answers.
  for (const std::string* p : {&pattern, &name}) {
    const char* path = p->c_str();
    CheckTranslation(path);
    Exist(path);
    char dir[260], base[260], ext[260];
    FSplit(path, dir, base, ext);
    PlatformDirectoryOf(path, dir);
    W32FileReadOnly f(path, 0);
    char out[260], extension[4];
    f.FileName(out);
    f.FileExtension(extension);
    Check(std::strlen(extension) <= 3);
    W32Directory d(path);
    d.Name(out);
    int listed = 0;
    for (d.First(); !d.End() && listed < 8; d.Next()) ++listed;
  }
  return 0;
}
