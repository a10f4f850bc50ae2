// Arbitrary bytes as an exclusion list file: read line by line with several
// buffer lengths, and matched against directory names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/exclusion_list.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static char name[260];
  static bool made = CreateTempFile("FUZ", name) == 1;
  if (!made) return 0;
  std::FILE* out = std::fopen(name, "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  for (int len : {1, 2, 7, 260}) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return 0;
    char line[260];
    std::string first;
    int last;
    int lines = 0;
    do {
      last = getline(f, line, len);
      if (lines++ == 0) first = line;
    } while (last != EOF);
    std::fclose(f);
    ExcludedByListFile(name, first.c_str());
  }
  ExcludedByListFile(name, "C:\\TEMP");
  return 0;
}
