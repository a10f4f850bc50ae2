// Win32 file-name wildcards, as the find-file interface applies them to one
// name: '*' matches any run of characters, '?' one character other than '.'
// (or nothing just before a '.' or at the end), a '*' just before a '.' does
// not consume the name's last '.', and a '.' of the pattern also matches the
// end of a name ("*.*" matches README, "*." matches names without
// extension). Letters compare without regard to ASCII case.
#pragma once

// Nonzero when name matches pattern. Time and memory are bounded by
// strlen(pattern) * strlen(name); neither may be null.
int WildcardMatch(const char* pattern, const char* name);
// Nonzero when text holds '*' or '?'.
int HasWildcard(const char* text);
