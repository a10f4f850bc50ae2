// What a run asks of its databases before it trusts them, beyond their
// authentication block: that no other user could have put them in place,
// that a run given a password meets a database keyed by one, and that the
// database is not older than the one last used here (fingerprint/finger_seen.h).
#pragma once

class HFINGERFILE;

// 1 when other users could replace the fingerprint database or the repair
// database (RepairName): either file, or a directory on the way to them, is
// open to others by the temporary directory's rule. The message naming the
// path has been shown then, and the program ends with code 1.
int DatabasesOpenToOthers();
// After InitFinger passed: 1 when the database may be used. 0, with the
// message shown and the program set to end with code 1, when it was made
// without a password (/NOPSW) and password_given; when the profile's
// REQUIREAUTH asks for an authenticated, password-keyed database and it is
// not one; or when it is older than the one last used here. A database
// that passes is recorded as the last one used.
int DatabaseTrusted(HFINGERFILE* h, bool password_given);
// After a change has been accepted into the databases: records the
// database's new generation and tells the user (accepted_message, or that
// an unauthenticated database stays so).
void TellAccepted(HFINGERFILE* h, unsigned accepted_message);
// After a create run made the database at path: records its new series.
void NoteDatabaseCreated(const char* path);
