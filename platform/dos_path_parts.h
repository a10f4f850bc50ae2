// The components of a DOS path below its drive ("\DOS\..\UTIL\X.COM" is
// UTIL, X.COM): '\' and '/' both separate, empty components and "." drop
// out, and ".." takes the one before it away but never climbs above the
// root, as on DOS, where C:\..\X is C:\X.
#pragma once

#include <string>
#include <vector>

// The components of path in order; none for the root, a null or an empty path.
std::vector<std::string> DosPathParts(const char* path);
