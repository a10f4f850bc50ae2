// "--image=FILE" (also "/IMAGE=FILE"): a disk image checked from outside.
// The image becomes the first hard disk (drive 0x80) and its FAT
// partitions get drive letters in the order DOS gives them: the active (or
// else the first) primary partition is C:, then the logical drives in
// chain order, then the remaining primaries. "FILE#N" puts partition N
// alone on C:. NTFS partitions are named and passed over, as are
// partitions whose volume does not read, each with the reason.
#pragma once

#include <string>

struct ImageMapping {
  std::string image;   // the image's absolute path
  std::string drives;  // for SENTRINE_DRIVES: "C=0x80#1;D=0x80#5"
  std::string disks;   // for SENTRINE_DISKS: the image as drive 0x80, then the entries that were there
  std::string text;    // what the mapping is, one line each, to show the user
};

// Maps image_arg ("FILE" or "FILE#N", the file's path as the host names it),
// with old_disks the SENTRINE_DISKS value there was (or null). 1 on
// success; 0 with *error saying why no drive could be made.
int MapImage(const std::string& image_arg, const char* old_disks, ImageMapping* out, std::string* error);

// The directory for the databases of the image at the absolute path image:
// "images/<name>/" under state_dir (which ends in '/'), the name made from
// the path so that different images never share one.
std::string ImageDatabaseDir(const std::string& state_dir, const std::string& image);
