// Temporary files, created exclusively: never a name first and a file later.
#pragma once

// Creates a new empty file with a three-letter prefix in the temporary
// directory (TMP, then TMPDIR, then /tmp on POSIX; TMP, then C:\ on Windows)
// and writes its path to out (260 bytes). 1 on success.
int CreateTempFile(const char* prefix, char* out);
// The same, in the directory of `beside` (a database's own directory), so
// the file can later replace it atomically; its name is the name of
// `beside`, a dot, the prefix and six characters ("FINGERP.SNF.UPDa1B2c3").
// The answer keeps the form of `beside`: a DOS path beside a DOS path. Both
// answer 0 for a prefix holding a separator. The file is readable and
// writable by its owner only.
int CreateTempFileBeside(const char* beside, const char* prefix, char* out);
// Removes what a killed run can leave beside a database: the "FIN", "REP"
// and "UPD" files CreateTempFileBeside made for it (never a copy that may be
// the only one, such as the "OLD" name of a swap). Call it only while the
// database's lock is held. Answers how many were removed.
int RemoveLeftoversBeside(const char* database_path);
