// Bytes from the operating system's random source, for salts and names that
// others must not guess.
#pragma once

#include <cstddef>

// Fills out with n random bytes; 1 on success, 0 when the source failed (the
// caller must then not go on with predictable bytes). POSIX: getrandom, else
// /dev/urandom. Windows: the system's generator (BCryptGenRandom).
int PlatformRandomBytes(void* out, std::size_t n);
