// The back end's half of platform/stdio_file.h: the system calls under the
// shared functions. The shared half (platform/stdio_file.cc) has refused a
// null or empty path and consulted the fault seam before any of these runs.
#pragma once

#include <cstdio>

// An fopen mode taken apart; the back end maps it to its own open flags.
struct FopenMode {
  char kind = 0;           // 'r', 'w' or 'a'
  bool plus = false;       // "+": reads and writes
  bool exclusive = false;  // "x": the file must not exist yet
  bool writes = false;     // the stream can write
};

// Opens path for the mode (mode is the caller's text, m the same taken
// apart): reading wants a regular file, a directory is never opened, and a
// device or pipe cannot block the open.
std::FILE* HostFopen(const char* path, const char* mode, const FopenMode& m);
// Forces what the stream has flushed to the disk; 1 on success.
int HostSyncStream(std::FILE* f);
// 1 when the host's replacing rename would not put a directory in the
// place of a file or a file in the place of a directory (where its rename
// refuses that itself, always 1).
int HostFileToFile(const char* from, const char* to);
// A rename that never replaces an existing file; 1 on success.
int HostRename(const char* from, const char* to);
// A rename that replaces `to` in one step and makes it durable; 1 on success.
int HostReplace(const char* from, const char* to);
// A replacing move, across volumes by a copy; 1 on success.
int HostMove(const char* from, const char* to);
// Deletes a file; 1 on success.
int HostRemove(const char* path);
