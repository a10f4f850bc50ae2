// What a back end's listing (W32DirectoryListing, which derives from
// DirectoryEntry) tells the shared half of W32Directory about the entry it
// stands at: enough to name it and to make its File or Directory object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

const std::size_t kPathRoom = 259;  // characters a path buffer holds
const char kChildPattern[] = "\\*.*";

struct DirectoryEntry {
  char dir_name[260] = {0};  // Name() of the listing
  std::size_t dir_len = 0;
  char name[260] = {0};     // the entry's own name ("" for an unnamed one)
  int kind = 0;             // 0 a file, 1 a directory, DIRECTORY_UNNAMED an entry no path can name
  long size = 0;            // a file's: low 32 bits, or W32FileReadOnly::kSizeOnDemand
  intptr_t listed_in = -1;  // the open directory its files open in, -1 none
  std::string unnamed;      // the host path of an unnamed entry

  // The entry becomes one no path can name, at host path `path`.
  void SetUnnamed(std::string path);
};

struct W32DirectoryListing;
// The entry part of a listing (the back end's upcast).
DirectoryEntry* EntryOf(W32DirectoryListing* listing);
