// What both back ends' listings share: the pattern they keep, the
// directory's own name taken from it, the step to the next entry and the
// current entry's objects.
#include "platform/directory.h"

#include <cstring>

W32Directory::W32Directory(const char* pattern_in)
    : current_file(nullptr),
      current_directory(nullptr),
      listing(nullptr),
      end(0),
      passed_over(0),
      has_identity(0),
      identity{0, 0} {
  std::memset(pattern, 0, sizeof pattern);
  if (pattern_in && std::strlen(pattern_in) < sizeof pattern) std::strcpy(pattern, pattern_in);
}

W32Directory::~W32Directory() {
  W32Directory::FreeCurrent();
  CloseListing();
}

void W32Directory::Name(char* out) {
  const char* last = std::strrchr(pattern, '\\');
  if (!last) {
    std::strcpy(out, pattern);
    return;
  }
  std::size_t n = static_cast<std::size_t>(last - pattern);
  std::memcpy(out, pattern, n);
  out[n] = 0;
}

void W32Directory::Next() {
  FreeCurrent();
  FetchEntry();
  SkipDefaultDirectories();
  if (!end) GetCurrent();
}

int W32Directory::PassedOver() { return passed_over; }

File* W32Directory::CurrentFile() { return current_file; }

Directory* W32Directory::CurrentDirectory() { return current_directory; }
