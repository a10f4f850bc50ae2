#include "platform/fault_injection.h"

#include <cstdlib>

namespace {
int armed[FAULT_OP_COUNT];  // the call number that fails, 0 when disarmed
int seen[FAULT_OP_COUNT];   // calls counted since arming
bool ends[FAULT_OP_COUNT];  // the chosen call ends the process instead
bool on[FAULT_OP_COUNT];    // every call from the chosen one on fails
long long room = -1;        // bytes that may still be written, -1 no limit
}  // namespace

void FaultLimitRoom(long long bytes) { room = bytes < 0 ? -1 : bytes; }

bool FaultTakeRoom(unsigned long long n) {
  if (room < 0) return true;
  if (n > static_cast<unsigned long long>(room)) return false;
  room -= static_cast<long long>(n);
  return true;
}

void FaultEndProcessAtNth(FaultOp op, int nth) {
  FaultFailNth(op, nth);
  if (op >= 0 && op < FAULT_OP_COUNT) ends[op] = nth > 0;
}

void FaultFailNth(FaultOp op, int nth) {
  if (op < 0 || op >= FAULT_OP_COUNT) return;
  armed[op] = nth > 0 ? nth : 0;
  seen[op] = 0;
  ends[op] = false;
  on[op] = false;
}

void FaultFailFromNth(FaultOp op, int nth) {
  FaultFailNth(op, nth);
  if (op >= 0 && op < FAULT_OP_COUNT) on[op] = nth > 0;
}

void FaultReset() {
  room = -1;
  for (int i = 0; i < FAULT_OP_COUNT; ++i) {
    armed[i] = seen[i] = 0;
    ends[i] = on[i] = false;
  }
}

bool FaultShouldFail(FaultOp op) {
  if (op < 0 || op >= FAULT_OP_COUNT || armed[op] == 0) return false;
  if (on[op] && seen[op] >= armed[op]) return true;
  if (++seen[op] != armed[op]) return false;
  if (!on[op]) armed[op] = 0;  // only the chosen call fails
  if (ends[op]) std::_Exit(86);
  return true;
}
