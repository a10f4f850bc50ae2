// The back end's half of platform/temp_file.h: making the files. The shared
// half (platform/temp_file.cc) has emptied out and consulted the fault seam
// before any of these runs; each answers as the function it serves.
#pragma once

#include <cstdio>

int HostTempFile(const char* prefix, char* out);                        // CreateTempFile
int HostTempFileBeside(const char* beside, const char* prefix, char* out);  // CreateTempFileBeside
std::FILE* HostTempStream(const char* prefix, char* out);               // CreateTempStream
std::FILE* HostTempStreamBeside(const char* beside, const char* prefix, char* out);  // CreateTempStreamBeside
