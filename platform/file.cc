/*
 * Splits stored DOS paths into leaf name and extension, and sorts a constructor's size argument
 * into known, deferred or to be learned now.
 */
#include "platform/file.h"

#include <cstring>

// The first '.' counts, so A.TAR.GZ has the extension TAR and A.B.C has B;
// at most three characters are kept.
void File::FileExtension(char* out) {
  char name[260];
  FileName(name);
  name[259] = 0;
  out[0] = 0;
  const char* dot = std::strchr(name, '.');
  if (!dot) return;
  std::size_t i = 0;
  for (; i < 3 && dot[1 + i] && dot[1 + i] != '.'; ++i) out[i] = dot[1 + i];
  out[i] = 0;
}

unsigned short KeepPathName(const char* path, char (&out)[260]) {
  out[0] = 0;
  const std::size_t n = path ? std::strlen(path) : 0;
  if (n < sizeof out) std::memcpy(out, path ? path : "", n + 1);
  // For C:\DOS\X.COM the last backslash is at 6, so the answer is 7.
  const char* last = std::strrchr(out, '\\');
  return static_cast<unsigned short>(last ? last + 1 - out : 0);
}

bool W32FileReadOnly::TakeNameAndSize(const char* name_in, long size_in) {
  leaf = KeepPathName(name_in, name);
  // Must come before the -1 test, or -2 would be stored as the size 4294967294.
  if (size_in == kSizeOnDemand) {
    size_known = false;
    return false;
  }
  if (size_in != -1) {
    size = static_cast<unsigned long>(static_cast<unsigned long long>(size_in) & 0xFFFFFFFFull);
    return false;
  }
  size = 0xFFFFFFFFul;
  return true;
}
