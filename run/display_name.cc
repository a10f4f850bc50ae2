#include "run/display_name.h"

#include <cstring>

void ShortenForDisplay(char* name, std::size_t size) {
  std::size_t length = std::strlen(name);
  if (length <= 36) return;
  char* first = std::strchr(name, '\\');
  if (!first) return;
  char* second = std::strchr(first + 1, '\\');
  if (!second) return;
  char* last = std::strrchr(name, '\\');
  // Something must lie between the second backslash and the last element.
  if (last == second) return;
  std::size_t head = std::size_t(second + 1 - name);
  std::size_t tail = length - std::size_t(last + 1 - name);
  if (head + 4 + tail + 1 > size) return;
  // The tail moves first, with its terminator: after a one-letter middle element the four
  // characters written next would cover its start. The ranges may overlap, hence memmove.
  std::memmove(second + 5, last + 1, tail + 1);
  std::memcpy(second + 1, "...\\", 4);
}

void FitDisplayLine(char* name) {
  const std::size_t length = std::strlen(name);
  if (length <= DISPLAY_LINE) return;
  char* last = std::strrchr(name, '\\');
  if (!last) return;
  const std::size_t tail = length - std::size_t(last + 1 - name);
  const std::size_t directory = std::size_t(last - name);
  std::size_t keep = tail + 4 < DISPLAY_LINE ? DISPLAY_LINE - 4 - tail : 0;
  // At least the drive ("C:\"), when the directory part has one.
  const char* first = std::strchr(name, '\\');
  const std::size_t drive = std::size_t(first - name) + 1;
  if (keep < drive && first != last) keep = drive;
  if (keep + 3 >= directory) return;  // only ever shorter
  std::memmove(name + keep + 4, last + 1, tail + 1);
  std::memcpy(name + keep, "...\\", 4);
}

void DisplayName(const char* name, char* out) {
  std::size_t n = strnlen(name, DISPLAY_NAME_BUFFER - 1);
  std::memcpy(out, name, n);
  out[n] = 0;
  ShortenForDisplay(out, DISPLAY_NAME_BUFFER);
  FitDisplayLine(out);
}
