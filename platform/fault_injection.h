// A test seam: make the Nth call of one kind of operation fail.
#pragma once

// FAULT_NO_ATOMIC_REPLACE makes PlatformReplace behave as on a platform that
// cannot rename over an existing file, so the swap it falls back to runs.
enum FaultOp {
  FAULT_OPEN,
  FAULT_WRITE,
  FAULT_FLUSH,
  FAULT_CLOSE,
  FAULT_RENAME,
  FAULT_NO_ATOMIC_REPLACE,
  FAULT_OP_COUNT
};

// The nth call (1-based, counted from now) of op fails; 0 disarms.
void FaultFailNth(FaultOp op, int nth);
// The nth call of op and every one after it fail, as on a volume that
// has turned read-only.
void FaultFailFromNth(FaultOp op, int nth);
// The nth call of op ends the process at once, before it is carried out
// (exit code 86), as a kill at that moment would: for tests in a child
// process of what a run ended half-way leaves.
void FaultEndProcessAtNth(FaultOp op, int nth);
// A disk with room for `bytes` more: PlatformFwrite writes nothing and
// fails once the bytes written from now on would exceed it (a negative
// room is no limit).
void FaultLimitRoom(long long bytes);
// Called by the platform before each write of n bytes: false when the
// room is used up (nothing of the write is taken then).
bool FaultTakeRoom(unsigned long long n);
// Disarms every fault and resets the counters.
void FaultReset();
// Called by the platform before each operation: true when it must fail.
bool FaultShouldFail(FaultOp op);
