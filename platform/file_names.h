// The names of the files of one directory, without their sizes, dates or
// file objects: for lookups that only need to know which names are there.
// The same entries as a W32Directory listing of "<dir>\*.*" delivers as
// files (regular files; a symbolic link only when it leads to one; no
// names that would not fit a 260-byte path).
#pragma once

// Calls fn with every such name, in the platform's order. 0 when the
// directory cannot be listed (fn is not called), else 1.
int ListFileNames(const char* dir, void (*fn)(const char* name, void* context), void* context);
