// The engine handle and its two sides. The engine owns and fills them; the
// fingerprint reader only files the names it meets into the handle's lists.
#pragma once

#include "support/memory.h"

class FingerCreate;
class RepairCreate;
class FingerRead;
class RepairRead;
class SummaryData;
struct DatabaseLock;

// The create side of a handle: the two database writers.
class CREATE_FINGER : public MemoryBase {
 public:
  FingerCreate* finger = nullptr;
  RepairCreate* repair = nullptr;  // null when the repair database is not in use
};

// The verify side: the two readers and the six finding lists (each null when
// it could not be made).
class READ_FINGER : public MemoryBase {
 public:
  FingerRead* finger = nullptr;
  RepairRead* repair = nullptr;
  SummaryData* deleted = nullptr;
  SummaryData* hidden = nullptr;
  SummaryData* changed_sectors = nullptr;  // SummarySectorStruct records
  SummaryData* repairable = nullptr;
  SummaryData* non_repair = nullptr;
  SummaryData* new_files = nullptr;
  // What the walk could not check: names no path can hold, directories
  // that were not the ones listed.
  SummaryData* passed_over = nullptr;
  // Files whose content holds and whose attributes changed: report lines
  // with both values (strong_digest.h: AttributesLine).
  SummaryData* changed_attributes = nullptr;
};

// The engine handle. Its destructor deletes nothing: the engine functions
// delete the members explicitly.
class HFINGERFILE : public MemoryBase {
 public:
  CREATE_FINGER* create = nullptr;
  READ_FINGER* read = nullptr;
  // 0 while a walk may run; set by Stop and at the end of DoScan. The
  // summary calls answer only once it is set.
  int stopped = 0;
  // Set by DoScan when an allocation failed during the walk: findings may
  // be missing, so the run must not pass for complete.
  int out_of_memory = 0;
  // The database's lock, held while the handle lives; null when none was
  // to be had (a read-only place).
  DatabaseLock* lock = nullptr;
  // An accept failed half way and could not be undone: the next open
  // finishes it, and this run accepts nothing more.
  int accept_left = 0;
  // What the open found of a run that ended in the middle of an accept
  // (an ACCEPT_RECOVERY of engine/accept_pair.h).
  int accept_recovered = 0;
  // The program of a repair a run ended in the middle of, as the open found
  // it ("" when none).
  char repair_interrupted[260] = {0};
};
