// The permission bits, owner and group of a file, so that a file rebuilt
// under a new inode (a repair writes a new copy and swaps it in) keeps what
// the file it replaces had. On Windows the new copy inherits its directory's
// security, and these do nothing.
#pragma once

struct FileOwnership {
  unsigned mode = 0;  // permission bits (07777)
  long owner = -1;
  long group = -1;
};

// The file's ownership; 0 when it cannot be had.
int GetFileOwnership(const char* path, FileOwnership* out);
// Gives the file those permission bits, and that owner and group where the
// process may set them (an owner it may not give is left, and the group is
// then tried alone). 1 when the permission bits were set.
int SetFileOwnership(const char* path, const FileOwnership& ownership);
