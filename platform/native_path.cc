/*
 * Tells native absolute paths from DOS ones; null answers 0.
 */
#include "platform/native_path.h"

int IsNativeAbsolutePath(const char* path) {
#ifdef _WIN32
  (void)path;
  return 0;
#else
  return path && path[0] == '/';
#endif
}
