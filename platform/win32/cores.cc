/*
 * Counts the processors this process may run on, or the system's when no mask is had.
 */
#include <windows.h>

#include "platform/cores.h"

unsigned AvailableCores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
    unsigned n = 0;
    // Each round clears the lowest set bit: 1011 binary takes three rounds.
    for (; process; process &= process - 1) ++n;
    return n;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}
