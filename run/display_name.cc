#include "run/display_name.h"

#include <cstring>

void ShortenForDisplay(char* name) {
  if (std::strlen(name) <= 36) return;
  char* first = std::strchr(name, '\\');
  if (!first) return;
  char* second = std::strchr(first + 1, '\\');
  if (!second) return;
  char* last = std::strrchr(name, '\\');
  // Something must lie between the second backslash and the last element.
  if (last == second) return;
  char tail[260];
  std::strncpy(tail, last + 1, sizeof tail - 1);
  tail[sizeof tail - 1] = 0;
  std::strcpy(second + 1, "...\\");
  std::strcat(second + 1, tail);
}
