// The permission bits, owner and group of a file, so that a file rebuilt
// under a new inode (a repair writes a new copy and swaps it in) keeps what
// the file it replaces had. On Windows the new copy inherits its directory's
// security, and what is kept are the file's attributes (read-only, hidden,
// system, archive) in mode.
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

// Whether users other than the owner could replace what path (a DOS or
// native path) holds: the file, where it exists, can be written by others,
// or a directory on the way to it (the one it lies in and every one above)
// can be written by others and is not sticky, the rule the temporary
// directory is held to. 1 with the first such path, native, in which (260
// bytes, cut to fit); 0 when there is none. On Windows the files' access
// lists decide who may write, and this answers 0.
int OpenToOthers(const char* path, char* which);
