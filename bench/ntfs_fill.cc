// Fills the NTFS partition of a disk image with a host tree through
// libntfs-3g, for the image benchmark (bench/run_image_bench.sh): no FUSE
// mount, no root.
//
//   bench_ntfs_fill IMAGE FIRST_SECTOR SECTORS TREE
#include <cstdio>
#include <cstdlib>

#include "tests/support/ntfs_writer.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_ntfs_fill IMAGE FIRST_SECTOR SECTORS TREE\n");
    return 2;
  }
  NtfsWriter w(argv[1], std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10));
  return w.ok() && w.CopyTreeIn(argv[4]) && w.Close() ? 0 : 1;
}
