// One writer per database: an exclusive advisory lock on a lock file beside
// the fingerprint database ("<name>.lock"), held for as long as the run's
// engine handle lives. A second run on the same database is refused at once,
// never kept waiting. The lock file itself stays (removing it would let two
// runs lock two different files of the same name).
#pragma once

struct DatabaseLock;

enum DATABASE_LOCK_RESULT {
  DBLOCK_TAKEN = 0,        // this run holds the lock
  DBLOCK_BUSY = 1,         // another run holds it, or its name is taken by a non-file (a directory, a link)
  DBLOCK_UNAVAILABLE = 2,  // no lock file can be made there (missing or read-only directory)
};

// Takes the lock of the database at path (a DOS or native path); the lock on
// DBLOCK_TAKEN, else null and the reason in *result.
DatabaseLock* TakeDatabaseLock(const char* database_path, DATABASE_LOCK_RESULT* result);
// Gives the lock up; null is ignored.
void ReleaseDatabaseLock(DatabaseLock* lock);
