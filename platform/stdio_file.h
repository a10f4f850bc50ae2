// Buffered whole-file I/O for databases, lists and logs, on DOS paths, plus
// the operations that put a finished file in place. Every write, flush and
// rename goes through here so that tests can make a chosen one fail
// (platform/fault_injection.h).
#pragma once

#include <cstddef>
#include <cstdio>

// fopen on a DOS or native path; null on failure. Reading needs a regular
// file (a FIFO or device is refused without blocking); the write modes
// ("w", "a", any "+") consult FAULT_OPEN. "x" creates exclusively.
std::FILE* PlatformFopen(const char* path, const char* mode);
// fwrite; answers the items written (0 under FAULT_WRITE).
std::size_t PlatformFwrite(const void* data, std::size_t size, std::size_t count, std::FILE* f);
// fflush and force the data to the disk; 1 on success (0 under FAULT_FLUSH).
int PlatformFsync(std::FILE* f);
// fflush alone, for a temporary file that is read back and deleted, never
// kept; 1 on success (0 under FAULT_FLUSH).
int PlatformFflush(std::FILE* f);
// fclose; 1 on success (a failed close of a written file is a failed write).
// Under FAULT_CLOSE the stream is still released, and 0 is answered.
int PlatformFclose(std::FILE* f);
// Plain rename; fails when `to` exists, on every platform. 1 on success.
// This, PlatformReplace and PlatformMove consult FAULT_RENAME.
int PlatformRename(const char* from, const char* to);
// Atomically replaces `to` with `from` (same volume); 1 on success. The
// caller syncs the data of `from` first (PlatformFsync); the directory entry
// is made durable here.
int PlatformReplace(const char* from, const char* to);
// Moves a file, replacing `to`; across volumes by a synced copy put in place
// by rename, then deleting `from`. 1 on success.
int PlatformMove(const char* from, const char* to);
// Makes the entries of the directory holding path durable (a file just
// made there); where renames write through (Windows) there is nothing to do.
void PlatformSyncDirectoryOf(const char* path);
// Deletes a file; 1 on success.
int PlatformRemove(const char* path);
// The directory part of a path including its separator, "" when none (260 bytes).
void PlatformDirectoryOf(const char* path, char* out);
