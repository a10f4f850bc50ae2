// The fingerprint engine's interface: one opaque handle and a handful of free
// functions through which the run driver creates, opens, walks, repairs,
// updates and summarises. The engine shows no messages; every call answers 1
// or 0 and, where it says so, an enumerated detail code.
#pragma once

#include "fingerprint/finger_auth.h"
#include "fingerprint/finger_handle.h"
#include "port/slice.h"

// The progress callback's verdict on one file.
enum STATUS {
  STATUS_OK = 0,          // verify: unchanged; create: signed and recorded
  STATUS_REPAIRABLE = 1,  // changed; the repair database can rebuild it
  STATUS_SUSPICIOUS = 2,  // changed; not repairable; classified suspicious
  STATUS_NON_REPAIR = 3,  // changed; not repairable
  STATUS_HIDDEN = 4,      // unchanged (or not compared) and has a companion
  STATUS_NEW = 5,         // not in the fingerprint database
  STATUS_DELETED = 6,     // recorded but no longer on disk
  STATUS_SKIPPED = 7,     // not examined
  STATUS_ATTRIBUTES = 8,  // content unchanged, attributes changed
};

// Result of CreateFinger.
enum CREATEFINGER {
  CF_OK = 0,
  CF_EXISTS = 1,                // the repair or the fingerprint database file exists
  CF_REPAIR_CANNOT_CREATE = 2,  // the repair database could not be made
  CF_NO_MEMORY = 3,             // an engine object could not be allocated
  CF_CANNOT_CREATE = 4,         // the fingerprint database could not be made
  CF_IN_USE = 5,                // another run holds the database
};

// Why CreateFinger failed with CF_CANNOT_CREATE or CF_REPAIR_CANNOT_CREATE.
enum CREATE_DETAIL {
  CD_NONE = 0,
  CD_PLACE = 1,     // the file cannot be made at that place (path, directory)
  CD_WRITE = 2,     // writing failed (a full disk, a write error)
  CD_TOO_MANY = 3,  // more records of one kind than the 16-bit counts hold
};
// Set by every CreateFinger call.
extern CREATE_DETAIL create_detail;

// Result of InitVerifyEngine.
enum LOADFINGER {
  LF_OK = 0,
  LF_NOT_FOUND = 1,         // no fingerprint database of that name
  LF_BAD_FILE = 2,          // unreadable, or not a fingerprint database
  LF_NO_MEMORY = 3,         // an engine object could not be allocated
  LF_OLD_FORMAT = 4,        // a fingerprint database of the earlier text format
  LF_IN_USE = 5,            // another run holds the database
  LF_PAIR_INTERRUPTED = 6,  // a run ended while it replaced the pair
};

// Which finding list SummaryFirst / SummaryNext read.
enum SUMMARY_TYPE {
  SUM_NEW = 0,          // paths
  SUM_SECTORS = 1,      // SummarySectorStruct records
  SUM_REPAIRABLE = 2,   // paths
  SUM_NON_REPAIR = 3,   // paths
  SUM_DELETED = 4,      // paths
  SUM_HIDDEN = 5,       // paths
  SUM_PASSED_OVER = 6,  // entries the walk could not check (host paths or paths)
  SUM_ATTRIBUTES = 7,   // lines: a path with its recorded and present attributes
};

// Which kind of finding UpdateFile accepts.
// A fixed type, so that an unknown value from a caller is refused, not undefined.
enum UPDATE_TYPE : int {
  UT_CHANGED = 0,     // the file's new contents are correct
  UT_DELETED = 1,     // the file is gone for good
  UT_NEW = 2,         // the new file is to be watched
  UT_HIDDEN = 3,      // the companion case is accepted
  UT_SECTOR = 4,      // a SummarySectorStruct in place of the path
  UT_ATTRIBUTES = 5,  // the file's new attributes are correct (its entry is made afresh)
};

enum RF_ERROR { RF_NO_MEMORY = 0, RF_REPAIRED = 1, RF_FAILED = 2 };
enum RS_ERROR { RS_FAILED = 0, RS_REPAIRED = 1 };
// UpdateFile's last parameter.
enum UF_ERROR {
  UF_NONE = 0,
  UF_STALE = 1,  // a database on disk is no longer the one this run read
};

// Called once for every file the walk meets (percent 0..99) and once for
// every deleted file (percent 100). path lies in a 260-byte buffer of the
// engine that the callback may shorten in place; the callback may call Stop
// on h.
typedef void (*FINGER_CALLBACK)(unsigned short percent, char* path, STATUS status, HFINGERFILE* h);

// The whole create run: writers, settings, system areas, walk. 1 and CF_OK,
// or 0 and another code. A stopped run still completes both databases. The
// pair is all or nothing: when either database cannot be made, neither is
// left (nor any file of the run). The run holds the database's lock
// throughout; removes what a killed run left beside the databases. With
// replace, existing databases are not refused: they stay until both new ones
// are complete and are then replaced, the fingerprint database last.
int CreateFinger(const char* fingerprint_path, FINGER_CALLBACK callback, CREATEFINGER* result,
                 int replace = 0);

// Opens a verify handle over a fingerprint database; null and a code on
// failure. The handle holds the database's lock until it is destroyed.
HFINGERFILE* InitVerifyEngine(const char* fingerprint_path, LOADFINGER* result);
// Restores the stored settings and checks the password; 1 on success.
// Where the database is authenticated, its block must hold as well.
int InitFinger(HFINGERFILE* h, int (*ask_password)());
// What InitFinger learnt of the database's authentication block.
enum DB_AUTH {
  DB_AUTH_UNCHECKED = 0,  // not known: InitFinger has not passed the password
  DB_AUTH_ABSENT = 1,     // none: a database of the earlier format
  DB_AUTH_VALID = 2,      // it holds
  DB_AUTH_TAMPERED = 3,   // the right password, and bytes changed since
};
DB_AUTH DatabaseAuthentication(HFINGERFILE* h);
// Where the opened database stands in its series (the empty series without
// a block); to be trusted once InitFinger has passed.
FingerSeries DatabaseSeries(HFINGERFILE* h);
// 1 when the database holds strong digests (whole contents and attributes
// are checked), 0 when file contents are checked by samples only.
int DatabaseHasStrong(HFINGERFILE* h);
// One step of the verify run's sector check; 1 while there was a step to
// take, 0 when all are done. percent is set to 0; text gets the step's name.
int ScanSector(HFINGERFILE* h, unsigned short& percent, char* text, STATUS& status);
// The verify walk and the deleted-file check; sets stopped at the end.
void DoScan(HFINGERFILE* h, FINGER_CALLBACK callback);
// Asks a running walk to end before its next directory entry; answers h.
HFINGERFILE* Stop(HFINGERFILE* h);
// Frees a verify handle and everything it owns; null is ignored.
void DestroyVerifyEngine(HFINGERFILE* h);

// The finding lists, readable once stopped is set. out holds a path of up to
// 1023 characters and its terminator, or a SummarySectorStruct. Nonzero when
// a record was read.
int SummaryFirst(HFINGERFILE* h, SUMMARY_TYPE type, char* out);
int SummaryNext(HFINGERFILE* h, SUMMARY_TYPE type, char* out);
// 1 while every finding list of a verify handle exists and none has had a
// failed write, flush or read; 0 otherwise, and then the findings are
// incomplete: the run must fail rather than report what the lists hold.
int FindingListsSound(HFINGERFILE* h);

// Repairs one changed file from the repair database, putting the rebuilt
// program in its place in one step; nonzero on success.
int RepairFile(HFINGERFILE* h, const char* path, RF_ERROR* error);
// Gives a file whose attributes changed the recorded ones again; nonzero
// when they are as recorded now.
int RestoreFileAttributes(HFINGERFILE* h, const char* path);
// Writes the recorded contents back to one sector; nonzero on success.
int RepairSector(HFINGERFILE* h, unsigned short drive, unsigned short cylinder, unsigned short head,
                 unsigned short sector, RS_ERROR* error);
// Accepts one finding into both databases, all or nothing
// (engine/update_file.cc); nonzero when every database concerned was
// updated, and on 0 both are byte for byte as they were. For UT_SECTOR
// path points at a SummarySectorStruct.
int UpdateFile(HFINGERFILE* h, const char* path, UPDATE_TYPE type, UF_ERROR* error);

// The size of the named file without opening it; 0 when nothing of that
// name exists.
unsigned long UnopenSize(const char* name);

// Puts the engine's process-wide state (the hard-disk boot sector once-flag,
// the sector-check step and cursor, the debug log's first-call flag) back to
// its start. For tests only.
void ResetEngineForTests();
