/*
 * Turns the text of qemu-img map into the extents that one file holds. ParseContainerMap goes line
 * by line, Number and Spaces move a cursor along the line, and the results reach the caller only
 * once the whole text has passed.
 */
#include "platform/image/container_map.h"

#include <utility>

namespace {

// "0", or "0x" and hexadecimal digits, at *at; moves past it.
bool Number(const std::string& line, size_t* at, uint64_t* value) {
  size_t i = *at;
  if (line.compare(i, 2, "0x") != 0) {
    // Takes a single digit: in "0512" the cursor stops at the 5, and Spaces then refuses the line.
    if (i >= line.size() || line[i] != '0') return false;
    *value = 0;
    *at = i + 1;
    return true;
  }
  i += 2;
  uint64_t v = 0;
  const size_t first = i;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    if (v >> 60) return false;  // more than 64 bits
    v = v * 16 + uint64_t(digit);
  }
  if (i == first) return false;
  *value = v;
  *at = i;
  return true;
}

bool Spaces(const std::string& line, size_t* at) {
  const size_t from = *at;
  while (*at < line.size() && line[*at] == ' ') ++*at;
  return *at > from;
}

}  // namespace

bool ParseContainerMap(const std::string& text, const std::string& file_name, uint64_t disk_size,
                       uint64_t file_size, std::vector<ContainerExtent>* out) {
  out->clear();
  std::vector<ContainerExtent> found;
  uint64_t end_so_far = 0;
  size_t at = 0;
  bool first_line = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first_line) {
      first_line = false;
      if (line.compare(0, 6, "Offset") == 0) continue;  // the column names
    }
    if (line.empty()) continue;
    ContainerExtent e;
    size_t i = 0;
    if (!Number(line, &i, &e.start) || !Spaces(line, &i) || !Number(line, &i, &e.length) ||
        !Spaces(line, &i) || !Number(line, &i, &e.file_offset) || !Spaces(line, &i))
      return false;
    // Subtracting keeps start + length from wrapping.
    if (e.length == 0 || e.start < end_so_far || e.start > disk_size || e.length > disk_size - e.start)
      return false;
    // Extents of other files count here too, so an overlap with one of them also fails the map.
    end_so_far = e.start + e.length;
    // The name is the whole rest of the line, so it may contain spaces.
    if (line.compare(i, std::string::npos, file_name) != 0) continue;  // another file's bytes
    if (e.file_offset > file_size || e.length > file_size - e.file_offset) return false;
    found.push_back(e);
  }
  *out = std::move(found);
  return true;
}
