/*
 * Scans the path once, using the result as a stack: a name is pushed, and ".." pops the one before
 * it.
 */
#include "platform/dos_path_parts.h"

std::vector<std::string> DosPathParts(const char* path) {
  std::vector<std::string> parts;
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  for (const char* p = path ? path : ""; *p;) {
    while (separator(*p)) ++p;
    const char* start = p;
    while (*p && !separator(*p)) ++p;
    std::string part(start, p);
    // A trailing separator leaves an empty part on the last pass.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}
