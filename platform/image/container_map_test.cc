/*
 * Checks ParseContainerMap on a listing that mixes two files, then on listings that must each be
 * refused. Extents turns a result into text, so that one comparison covers the order and every
 * number.
 */
#include "platform/image/container_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What qemu-img map prints for an overlay on a backing file: the column
// names, then one line an extent ("%#-16x %#-16x %#-16x %s").
const char kOverlay[] =
    "Offset          Length          Mapped to       File\n"
    "0               0x100000        0x50000         ./base.qcow2\n"
    "0x100000        0x10000         0x50000         /srv/vm/disk one.qcow2\n"
    "0x110000        0x3ef0000       0x160000        ./base.qcow2\n"
    "0x4000000       0x20000         0x60000         /srv/vm/disk one.qcow2\n";

// Writes start+length@file_offset in decimal, with a space after each extent.
std::string Extents(const std::vector<ContainerExtent>& extents) {
  std::string out;
  for (const ContainerExtent& e : extents)
    out +=
        std::to_string(e.start) + "+" + std::to_string(e.length) + "@" + std::to_string(e.file_offset) + " ";
  return out;
}

}  // namespace

TEST(ContainerMap, OnlyTheFilesOwnExtentsAreTaken) {
  std::vector<ContainerExtent> extents;
  // The file size of 1 MiB holds both extents of this file, the last of which ends at 0x80000. The
  // base file's extent that ends at 0x4050000 does not matter here, as file_size bounds just the
  // named file.
  ASSERT_TRUE(ParseContainerMap(kOverlay, "/srv/vm/disk one.qcow2", 1ull << 30, 1ull << 20, &extents));
  EXPECT_EQ(Extents(extents), "1048576+65536@327680 67108864+131072@393216 ");
  // The backing file's own: its extents are its, not the overlay's.
  ASSERT_TRUE(ParseContainerMap(kOverlay, "./base.qcow2", 1ull << 30, 1ull << 30, &extents));
  EXPECT_EQ(Extents(extents), "0+1048576@327680 1114112+65994752@1441792 ");
  // A name that only starts like the file's is another file.
  ASSERT_TRUE(ParseContainerMap(kOverlay, "/srv/vm/disk", 1ull << 30, 1ull << 20, &extents));
  EXPECT_TRUE(extents.empty());
  ASSERT_TRUE(
      ParseContainerMap("Offset          Length          Mapped to       File\n", "f", 512, 512, &extents));
  EXPECT_TRUE(extents.empty());
}

TEST(ContainerMap, AnAnswerThatDoesNotHoldTogetherMapsNothing) {
  const std::string head = "Offset          Length          Mapped to       File\n";
  struct Case {
    const char* what;
    std::string lines;
  };
  const Case cases[] = {
      {"an extent past the disk's end", "0x1000 0x1000 0x0 f\n"},
      {"an extent past the file's end", "0 0x1000 0x1f01 f\n"},
      {"an empty extent", "0 0 0 f\n"},
      {"extents out of order", "0x200 0x200 0 f\n0 0x200 0x200 f\n"},
      {"overlapping extents", "0 0x400 0 f\n0x200 0x200 0x400 f\n"},
      {"overlapping another file's", "0 0x400 0 g\n0x200 0x200 0x400 f\n"},
      {"a decimal number", "0 512 0 f\n"},
      {"a number of more than 64 bits", "0 0x10000000000000000 0 f\n"},
      {"a line cut short", "0 0x200\n"},
      {"no file name", "0 0x200 0\n"},
      {"upper-case digits", "0 0x2A0 0 f\n"},
  };
  for (const Case& c : cases) {
    // Starts with one element, so that the check for empty also shows that a failure clears the
    // vector.
    std::vector<ContainerExtent> extents(1);
    // With a file of 0x2000 bytes, offset 0x1f01 leaves 0xff bytes, too few for a length of
    // 0x1000.
    EXPECT_FALSE(ParseContainerMap(head + c.lines, "f", 0x1000, 0x2000, &extents)) << c.what;
    EXPECT_TRUE(extents.empty()) << c.what;
  }
  // The same numbers within bounds read.
  std::vector<ContainerExtent> extents;
  // Both limits are met exactly: 0x1e00 + 0x200 is the file's size, 0x200 + 0xe00 the disk's. File
  // offsets may run backwards, and the last line needs no newline.
  ASSERT_TRUE(ParseContainerMap(head + "0 0x200 0x1e00 f\n0x200 0xe00 0 f", "f", 0x1000, 0x2000, &extents));
  EXPECT_EQ(Extents(extents), "0+512@7680 512+3584@0 ");
}
