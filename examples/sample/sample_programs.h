// The programs and the disk of the bundled sample, made byte by byte: small
// but real DOS programs (they run under DOS and print their message), and a
// hard-disk image with a partition table and a boot sector.
#pragma once

#include <string>

// A COM program (loaded at offset 0x100) that prints text, which may not
// hold '$', then ends with exit code 0.
std::string MessageCom(const std::string& text);
// A COM program that prints the digits 0 to 9, one a line.
std::string CountCom();
// An EXE program: a 512-byte header (as linkers of the time made it, so the
// load module starts at 0x200) and a load module that prints text.
std::string MessageExe(const std::string& text);

// The first hard disk as an image of `sectors` 512-byte sectors (at least
// 128): the partition sector with one active partition starting at
// cylinder 0, head 1, sector 1 (sector 63 with 255 heads and 63 sectors a
// track), and that partition's boot sector.
std::string DiskImage(unsigned sectors);
// Byte offsets in the image.
const unsigned kPartitionTable = 0x1BE;
const unsigned kBootSectorOffset = 63 * 512;
