#include "platform/win32/kit_library.h"

#include <cstring>

HMODULE LoadKitLibrary() {
  char path[MAX_PATH + 16];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  char* cut = std::strrchr(path, '\\');
  if (!cut) return nullptr;
  std::strcpy(cut + 1, "rwabs32.dll");
  // The altered search order makes the library's own dependencies come from
  // its directory too, not from the current one.
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

KitMutex::KitMutex() : mutex(CreateMutexA(nullptr, FALSE, "RWABS_MUTEX")), owned(false) {
  if (!mutex) return;
  const DWORD got = WaitForSingleObject(mutex, 65535);
  // An abandoned mutex is owned all the same: its last owner ended.
  owned = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

KitMutex::~KitMutex() {
  if (!mutex) return;
  if (owned) ReleaseMutex(mutex);
  CloseHandle(mutex);
}
