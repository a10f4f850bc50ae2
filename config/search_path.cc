#include "config/search_path.h"

#include <cstring>

#include "platform/search_path.h"

void FitSearchPath(const char* text, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (!text) return;
  std::size_t len = std::strlen(text);
  if (len > size - 1) {
    // Cut after the last separator that fits, so no directory is cut short.
    len = size - 1;
    while (len > 0 && text[len - 1] != ';') --len;
  }
  std::memcpy(out, text, len);
  out[len] = '\0';
}

void LoadSearchPath(char* out, std::size_t size) { FitSearchPath(SystemSearchPath(), out, size); }
