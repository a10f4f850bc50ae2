// Small POSIX helpers shared by the back end: whole transfers that survive
// EINTR and short counts, and the rename forms the platform layer offers.
#pragma once

#include <cstddef>
#include <string>

// Reads until n bytes, the end of the file or an error; answers the count.
std::size_t NativeReadFull(int fd, void* buf, std::size_t n);
// Writes until n bytes or an error; answers the count.
std::size_t NativeWriteFull(int fd, const void* buf, std::size_t n);
// Renames, failing when `to` exists; across file systems by copy and delete.
// 1 on success.
int NativeRenameNoReplace(const std::string& from, const std::string& to);
// Copies from to a new file beside `to`, syncs it and renames it over `to`,
// then deletes from: a move across file systems. 1 on success.
int NativeMoveByCopy(const std::string& from, const std::string& to);
// Syncs the directory holding path, so that a rename in it is durable.
void NativeSyncDirectoryOf(const std::string& path);
