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
