#include "platform/guard.h"

// POSIX hosts have no resident guard library: every call finds it missing.
int CallGuard(char, char, unsigned short* status) {
  *status = 99;
  return 0;
}
