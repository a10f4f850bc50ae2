// FSplit for both back ends: DOS paths split the same everywhere.
#include <cstring>

#include "platform/disk.h"
#include "support/ascii_fold.h"

// As _splitpath splits: drive and directory together, with the separator
// that ends it; the name up to the last '.'; the extension with its '.'.
void FSplit(const char* path, char* dir, char* name, char* ext) {
  const char* file = path;
  const unsigned char letter = AsciiUpper(static_cast<unsigned char>(path[0]));
  if (letter >= 'A' && letter <= 'Z' && path[1] == ':') file = path + 2;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') file = p + 1;
  const char* dot = std::strrchr(file, '.');
  if (!dot) dot = file + std::strlen(file);
  auto put = [](char* out, const char* from, const char* to) {
    if (!out) return;
    std::size_t n = static_cast<std::size_t>(to - from);
    if (n > 259) n = 259;
    std::memcpy(out, from, n);
    out[n] = 0;
  };
  put(dir, path, file);
  put(name, file, dot);
  put(ext, dot, dot + std::strlen(dot));
}
