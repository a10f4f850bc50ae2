// QUORIX32.EXE, the kit's memory scanner:
//   QUORIX32.EXE /WINMEM C: /WINSAFE /CF=file
// looks through the memory of the running processes it can read and writes
// one digit as the whole content of file: 0 clean, 2 the test signature is
// in memory, 1 memory could not be checked. The digit is the exit code too.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "kit/memory_scan.h"

int main(int argc, char** argv) {
  const char* result_file = nullptr;
  bool memory = false;
  for (int i = 1; i < argc; ++i) {
    if (_stricmp(argv[i], "/WINMEM") == 0) memory = true;
    if (_strnicmp(argv[i], "/CF=", 4) == 0) result_file = argv[i] + 4;
  }
  if (!result_file || !*result_file) return SCAN_NOT_CHECKED;
  const ScanResult result = memory ? ScanMemory() : SCAN_NOT_CHECKED;
  const char digit = static_cast<char>('0' + result);
  HANDLE h =
      CreateFileA(result_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return SCAN_NOT_CHECKED;
  DWORD put = 0;
  const BOOL ok = WriteFile(h, &digit, 1, &put, nullptr);
  CloseHandle(h);
  return ok && put == 1 ? result : SCAN_NOT_CHECKED;
}
