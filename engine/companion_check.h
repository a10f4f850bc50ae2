// The companion check: a program that the command interpreter would start
// instead of the examined one, because it has the same base name and a
// preferred extension beside it, or any extension in a directory of the
// search path.
//
// Each directory asked about is listed once and indexed by base name while a
// walk runs (CompanionBeginRun .. CompanionEndRun): the own directory until
// the walk leaves it, search-path directories for the whole run. Outside a
// walk every question lists the directory afresh.
#pragma once

#include "engine/engine.h"
#include "platform/file.h"

enum COMPANION_MODE { COMPANION_VERIFY = 0, COMPANION_CREATE = 1 };
// FF_HIDDEN when the file has a companion, else 0. COMPANION_CREATE records
// the case with the fingerprint writer; COMPANION_VERIFY adds a case the
// database does not know to the handle's hidden list.
unsigned short CompanionCheck(File& file, const char* dir, HFINGERFILE* h, COMPANION_MODE mode);
// FF_HIDDEN when dir holds a companion of name, else 0. Entries count when
// their base name (before the first '.') equals name's. any_extension 0: a
// companion is another entry whose extension comes earlier than position
// order of ExecutionOrder; 1: every counting entry (name itself included).
unsigned short CheckSpecificDir(const char* dir, const char* name, unsigned short order, int any_extension);

// Start and end of a walk: listings are kept in between and dropped at both.
void CompanionBeginRun();
void CompanionEndRun();
// The walk has finished dir: its listing is dropped unless it is a
// search-path directory.
void CompanionLeaveDirectory(const char* dir);

// A directory's listing for the question about its own files, made ahead of
// the walk (on any thread, while the walk's listing of dir is the calling
// thread's: its entries serve), then handed to the check when the walk
// enters dir (on the walk's thread), which then lists it no more. Null for
// a directory without programs, which no file of it asks about.
struct CompanionListing;
CompanionListing* CompanionListDirectory(const char* dir);
// Takes the listing over (null is allowed); outside a walk it is dropped.
void CompanionAdoptListing(const char* dir, CompanionListing* listing);
void CompanionDropListing(CompanionListing* listing);
