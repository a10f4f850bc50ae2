#include "support/memory_fault.h"

#include <atomic>

// Atomic: a walk's listing thread allocates while the walk does.
namespace {
std::atomic<int> armed{0};  // the allocation that fails, 0 when disarmed
std::atomic<int> seen{0};   // allocations since arming
}  // namespace

void MemoryFailNth(int nth) {
  armed = nth > 0 ? nth : 0;
  seen = 0;
}

int MemoryAllocationsSeen() { return seen; }

void MemoryFaultReset() {
  armed = 0;
  seen = 0;
}

bool MemoryShouldFail() {
  const int now = ++seen;
  int chosen = armed.load();
  if (chosen == 0 || now != chosen) return false;
  // Only the chosen allocation fails, once.
  return armed.compare_exchange_strong(chosen, 0);
}
