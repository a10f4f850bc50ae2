// sentrine_sample: writes the bundled sample (make DIR) or changes it the
// ways viruses do (infect DIR).
#include <cstdio>
#include <cstring>

#include "examples/sample/sample_tree.h"

// Exit code 2 means wrong arguments, 1 a failed write or change, 0 success. infect works on files
// that make wrote earlier, so make has to run first on the same DIR.
int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "make") != 0 && std::strcmp(argv[1], "infect") != 0)) {
    std::fprintf(stderr,
                 "usage: sentrine_sample make DIR    writes DIR/c (drive C:) and DIR/disk.img\n"
                 "       sentrine_sample infect DIR  changes them the ways viruses do\n");
    return 2;
  }
  const char* dir = argv[2];
  if (std::strcmp(argv[1], "make") == 0) {
    if (!WriteSample(dir)) {
      std::fprintf(stderr, "sentrine_sample: cannot write the sample into %s\n", dir);
      return 1;
    }
    return 0;
  }
  if (!Infect(dir)) {
    std::fprintf(stderr, "sentrine_sample: cannot change the sample in %s\n", dir);
    return 1;
  }
  // Printed only when every change went through; a failed run may still have made the first few.
  for (const std::string& line : InfectionList()) std::printf("  %s\n", line.c_str());
  return 0;
}
