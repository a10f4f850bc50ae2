// The run-setting globals: the settings the switch readers (config/readers.h)
// fill and every other subsystem reads. Sizes are buffer sizes including the
// terminating zero. The record `flags` is in config/flags.h.
#pragma once

#include <cstdint>
#include <string>

#include "config/flags.h"

class DOSParameters;

const int PATH_BUFFER = 260;         // CRCName, RepairName, exclude_filename, selfpath
const int PASSWORD_BUFFER = 128;     // Password, default_signature_key
const int DIR_LIST_BUFFER = 256;     // directories_to_scan, directories_to_ignore
const int EXE_EXTENSION_SLOTS = 20;  // at most 19 patterns, then a null
const int EXECUTION_ORDER_SLOTS = 10;
const int SEARCH_PATH_BUFFER = 1024;

// The one parsed command line, built by whichever reader runs first; the run
// driver deletes it at the end of the run (and sets it to null).
extern DOSParameters* arguments;

// What one start of the program does: the values of subfunction.
enum { SUBFUNCTION_CREATE = 0, SUBFUNCTION_VERIFY = 1 };
extern int subfunction;     // SUBFUNCTION_CREATE or SUBFUNCTION_VERIFY (initially the latter)
extern int do_memory_scan;  // 1: run the memory check before the run (initially 1)
extern int debug_flag;      // 1: the walk logs every visited path
// Threads that read files ahead of the walk: 0 lets the walk choose (the
// environment variable SENTRINE_THREADS overrides that choice); 1 reads on
// the walk's own thread.
extern int read_threads;
// 1 ("/EXECFILES"): besides the files the extension list selects, the walk
// checks every file that is a program by what it is: an execute bit, or an
// ELF, "#!" or MZ header (engine/is_executable.h). A setting of each run,
// stored in no database.
extern int programs_by_content;
// 1 (the default): a create run records the strong digest of every file and
// sector beside its signature; 0 ("/NOSTRONG", or the profile key NOSTRONG=1)
// makes the database without them.
extern int strong_digest;

extern char CRCName[PATH_BUFFER];       // path of the fingerprint database
extern char RepairName[PATH_BUFFER];    // name of the repair database
extern char Password[PASSWORD_BUFFER];  // signature password, upper case
// Start points of the walk and directories it skips, separated by ";".
extern char directories_to_scan[DIR_LIST_BUFFER];
extern char directories_to_ignore[DIR_LIST_BUFFER];
extern char exclude_filename[PATH_BUFFER];  // exclusion-list file; empty = none
// Report file name (an OrvelLocalMalloc copy), or null.
extern char* report_filename;
// Upper-case extension patterns that make a file executable, each an
// OrvelLocalMalloc copy; the list ends at the first null.
extern char* EXE_extensions[EXE_EXTENSION_SLOTS];
// Extensions in the order a command interpreter tries them, ten 3-character
// slots (not zero-terminated); ends at the first slot starting with zero.
extern char ExecutionOrder[EXECUTION_ORDER_SLOTS * 3];
// The DOS search path of the checked system, for the companion check.
extern char Path[SEARCH_PATH_BUFFER];
// Bytes the repair database keeps from the start, end and entry point.
extern std::uint16_t r_start, r_end, r_entry;

// The signature key used instead of a password with "/NOPSW" (and when a
// database made with it is verified). It is a setting: key NOPSWKEY of the
// profile's section "sentrine" overrides the built-in value. Never written to
// a report or log.
extern char default_signature_key[PASSWORD_BUFFER];
// The built-in value of default_signature_key (16 characters).
extern const char* const BUILTIN_SIGNATURE_KEY;
// 1 when a verify run may use only a fingerprint database authenticated
// under a password: never one without an authentication block, nor one made
// with "/NOPSW". It is a setting: key REQUIREAUTH (1 or 0) of the profile's
// section "sentrine"; 0 without one.
extern int require_authenticated;

// The program's directory with its trailing separator; the run driver fills it
// (GetSelfPath) before the readers run.
extern char selfpath[PATH_BUFFER];
// Where the databases and the exclusion list named without a directory are:
// a directory with its trailing separator, or empty for selfpath. A front
// end sets it when the program runs installed (its own directory is then no
// place for data).
extern char database_dir[PATH_BUFFER];
// database_dir, or selfpath when that is empty.
const char* DatabaseDirectory();
// Where an installed program keeps a file the user named: a name without a
// directory (no drive, no '\\' and no '/') goes into database_dir; any other
// name, and every name while the program is not installed, stands as given.
std::string InstalledPlace(const std::string& name);

// Puts every setting of this subsystem back to its initial value: flags,
// the globals above (freeing report_filename and EXE_extensions) and
// arguments (deleted). For tests and for a fresh run.
void ResetConfigForTests();
