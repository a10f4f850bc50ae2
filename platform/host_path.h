// The name the host knows a file by, whatever DOS path or drive mapping
// led to it: what tells two databases apart when the same DOS name
// ("D:\FINGERP.SNF") stands for different files under different mappings.
#pragma once

// The full host path of path (a DOS or native path) into out (260 bytes):
// on POSIX the mapped native path with its directory resolved (links, "."
// and ".." taken out); on Windows the full path. 0 when it cannot be had
// (no such directory, or too long).
int HostFullPath(const char* path, char* out);
