// Temporary files, created exclusively (never a name first and a file
// later): O_CREAT|O_EXCL|O_NOFOLLOW, readable and writable by the owner
// only. A temporary directory that other users may write and that is not
// sticky is never used: anyone could rename or replace a file in it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Creates a new empty file with a three-letter prefix in the temporary
// directory (TMP, then TMPDIR, then /tmp on POSIX; TMP, then C:\ on Windows)
// and writes its path to out (260 bytes). 1 on success.
int CreateTempFile(const char* prefix, char* out);
// The same, in the directory of `beside` (a database's own directory), so
// the file can later replace it atomically; its name is the name of
// `beside`, a dot, the prefix and six characters ("FINGERP.SNF.UPDA1B2C3").
// The answer keeps the form of `beside`: a DOS path beside a DOS path. Both
// answer 0 for a prefix holding a separator. The file is readable and
// writable by its owner only.
int CreateTempFileBeside(const char* beside, const char* prefix, char* out);

// A temporary file that lives by its stream: made as CreateTempFile makes
// it and answered open for reading and writing ("w+b"), so it is never
// reopened by a name another process could have changed. Where the platform
// allows, the name is removed at once and out is ""; otherwise out holds the
// name, which the caller removes after closing. Null when none can be made.
std::FILE* CreateTempStream(const char* prefix, char* out);
// The same beside a database, keeping the name (the file is to replace the
// database by a rename): out always holds it.
std::FILE* CreateTempStreamBeside(const char* beside, const char* prefix, char* out);

enum TEMP_DIR_STATE {
  TEMP_DIR_OK = 0,
  TEMP_DIR_UNSAFE = 1,   // others may write it and it is not sticky: refused
  TEMP_DIR_MISSING = 2,  // not a directory that can be written
};
// The temporary directory the user chose (the first of the variables above
// that is set, else the built-in one), its path into dir (260 bytes, cut
// to fit), and whether temporary files may be made there.
int TempDirectoryState(char* dir);

// Removes what a killed run can leave beside a database: the "FIN", "REP"
// and "UPD" files CreateTempFileBeside made for it (never a copy that may be
// the only one, such as the "OLD" name of a swap). Call it only while the
// database's lock is held. Answers how many were removed.
int RemoveLeftoversBeside(const char* database_path);
// How many files CreateTempFileBeside made beside the database with the
// prefix are there, and their removal (answers how many were removed).
int CountMadeBeside(const char* database_path, const char* prefix);
// The prefix of the marker that stands beside a fingerprint database while
// a new database pair is put in its place.
const char kPairMarkerPrefix[] = "PND";
int RemoveMadeBeside(const char* database_path, const char* prefix);
// The paths of those files (in the form of database_path), for a marker
// that says what to finish.
std::vector<std::string> FindMadeBeside(const char* database_path, const char* prefix);
