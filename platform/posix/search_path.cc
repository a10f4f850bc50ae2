#include "platform/search_path.h"

#include <cstdlib>
#include <cstring>

int SystemSearchPath(char* out, std::size_t size) {
  if (!out || size == 0) return 0;
  const char* value = std::getenv("SENTRINE_PATH");
  if (!value) value = "";
  std::size_t len = std::strlen(value);
  std::size_t n = len < size - 1 ? len : size - 1;
  std::memcpy(out, value, n);
  out[n] = 0;
  return n == len;
}
