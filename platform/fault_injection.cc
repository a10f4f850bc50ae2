#include "platform/fault_injection.h"

#include <cstdlib>

namespace {
int armed[FAULT_OP_COUNT];  // the call number that fails, 0 when disarmed
int seen[FAULT_OP_COUNT];   // calls counted since arming
bool ends[FAULT_OP_COUNT];  // the chosen call ends the process instead
}  // namespace

void FaultEndProcessAtNth(FaultOp op, int nth) {
  FaultFailNth(op, nth);
  if (op >= 0 && op < FAULT_OP_COUNT) ends[op] = nth > 0;
}

void FaultFailNth(FaultOp op, int nth) {
  if (op < 0 || op >= FAULT_OP_COUNT) return;
  armed[op] = nth > 0 ? nth : 0;
  seen[op] = 0;
  ends[op] = false;
}

void FaultReset() {
  for (int i = 0; i < FAULT_OP_COUNT; ++i) {
    armed[i] = seen[i] = 0;
    ends[i] = false;
  }
}

bool FaultShouldFail(FaultOp op) {
  if (op < 0 || op >= FAULT_OP_COUNT || armed[op] == 0) return false;
  if (++seen[op] != armed[op]) return false;
  armed[op] = 0;  // only the chosen call fails
  if (ends[op]) std::_Exit(86);
  return true;
}
