// The back end's half of platform/temp_file.h: making the files. The shared
// half (platform/temp_file.cc) has emptied the answer and consulted the
// fault seam before any of these runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Makes a new file in the temporary directory, open for reading and
// writing with no other open allowed; its handle, or -1. Without
// `anonymous`, *made is its path. With it the file goes when the handle is
// closed, and *made is "" (the name is gone already, or the system deletes
// the file at its close); where the system cannot, *made is the name the
// caller removes after closing.
intptr_t HostMakeTemp(const char* prefix, bool anonymous, std::string* made);
void HostCloseTemp(intptr_t handle);
// A "w+b" stream on the handle, or null with the handle closed.
std::FILE* HostTempStreamOf(intptr_t handle);

// CreateTempFileBeside and CreateTempStreamBeside, answering as they do.
int HostTempFileBeside(const char* beside, const char* prefix, char* out);
std::FILE* HostTempStreamBeside(const char* beside, const char* prefix, char* out);
