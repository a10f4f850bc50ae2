/*
 * Turns a std::system_error into 0; *out must not be joinable already, or the assignment calls
 * std::terminate.
 */
#include "platform/thread_start.h"

#include <system_error>

int StartThread(std::thread* out, void (*fn)(void*), void* arg) {
  try {
    *out = std::thread(fn, arg);
  } catch (const std::system_error&) {
    return 0;
  }
  return 1;
}
