// A process that keeps the test signature in its memory until it is ended,
// for the memory scanner's test: once the signature is in place it creates
// the file named by its argument.
#include <windows.h>

#include <string>

#include "kit/memory_scan.h"

std::string* held;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  held = new std::string(TestSignature());
  HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  Sleep(INFINITE);
  return 0;
}
