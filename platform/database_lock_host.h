// The back end's half of platform/database_lock.h: taking and giving up the
// lock on the lock file itself.
#pragma once

#include <cstdint>

#include "platform/database_lock.h"

// Opens and locks the lock file lock_path (the database's name with
// ".lock"); its handle, or -1 with the reason in *result (left as
// DBLOCK_UNAVAILABLE when no lock file can be made there).
intptr_t HostTakeLock(const char* lock_path, DATABASE_LOCK_RESULT* result);
// Gives up the lock and closes the handle.
void HostReleaseLock(intptr_t handle);
