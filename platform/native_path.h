// Whether a name given in a switch is a native path of the host rather than
// a DOS path: on POSIX one that starts with '/' (a DOS path never does); on
// Windows every path is a DOS path.
#pragma once

int IsNativeAbsolutePath(const char* path);
