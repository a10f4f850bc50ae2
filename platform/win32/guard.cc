// The resident guard's switch: the export "_Corvo_1_32" of the kit's
// library, called with the users of the library taking turns by
// "RWABS_MUTEX".
#include "platform/guard.h"

#include <windows.h>

#include "platform/win32/kit_library.h"

namespace {
typedef void(__stdcall* GUARD_EXPORT)(char function, char argument, unsigned short* status);
}  // namespace

// A mutex that cannot be had in time does not keep the guard from being
// switched: the status says so and the call goes on.
int CallGuard(char function, char argument, unsigned short* status) {
  KitMutex lock;
  if (!lock.held()) *status = 99;
  HMODULE library = LoadKitLibrary();
  if (!library) {
    *status = 99;
    return 0;
  }
  GUARD_EXPORT guard =
      reinterpret_cast<GUARD_EXPORT>(reinterpret_cast<void (*)()>(GetProcAddress(library, "_Corvo_1_32")));
  if (!guard) {
    FreeLibrary(library);
    *status = 99;
    return 0;
  }
  guard(function, argument, status);
  FreeLibrary(library);
  return 0;
}
