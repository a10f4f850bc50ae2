// The kit's sector-access library "rwabs32.dll" and the named mutex
// "RWABS_MUTEX" that serialises its users across processes.
#pragma once

#include <windows.h>

// Loads rwabs32.dll from the directory of the running program's own file,
// by its full path: a library of that name planted in the current directory
// or anywhere on the search path is never loaded. Null when it is not there.
HMODULE LoadKitLibrary();

// Holds "RWABS_MUTEX" for one scope, waiting at most 65,535 ms for it.
class KitMutex {
 public:
  KitMutex();
  ~KitMutex();
  KitMutex(const KitMutex&) = delete;
  KitMutex& operator=(const KitMutex&) = delete;
  // Whether the mutex is held (false when it could not be made or the wait
  // timed out).
  bool held() const { return owned; }

 private:
  HANDLE mutex;
  bool owned;
};
