#include "support/memory_fault.h"

namespace {
int armed = 0;  // the allocation that fails, 0 when disarmed
int seen = 0;   // allocations since arming
}  // namespace

void MemoryFailNth(int nth) {
  armed = nth > 0 ? nth : 0;
  seen = 0;
}

int MemoryAllocationsSeen() { return seen; }

void MemoryFaultReset() { armed = seen = 0; }

bool MemoryShouldFail() {
  ++seen;
  if (armed == 0 || seen != armed) return false;
  armed = 0;  // only the chosen allocation fails
  return true;
}
