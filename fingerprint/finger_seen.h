// The last series and generation of each fingerprint database used here,
// so that an older authentic database put back in place of a newer one (a
// rollback: its signatures may well match an infected tree of that time) is
// told. Each database has a small record of its own in the directory the
// program keeps its state in (DatabaseDirectory(): the state directory of
// an installed program, the program's own directory otherwise), named after
// a hash of the database's path: "<8 hex digits>.SNG". One record per
// database means two runs on different databases never write the same file,
// and a run holds its database's lock while it writes the record.
//
// A database is named by its full host path (platform/host_path.h), so the
// same DOS name under two drive mappings is two databases. A record is one
// line: the series' time, its generation and its salt (32 hex digits), then
// that path, each field after one blank:
//   "1798675200000000 3 00112233445566778899aabbccddeeff /var/lib/sentrine/FINGERP.SNF\n"
#pragma once

#include <cstddef>
#include <string>

#include "fingerprint/finger_auth.h"

// 1 when a database of series `now` is older than the `last` one used here:
// its series began earlier, or it is of the same series (salt and time) at
// a lower generation. A database without a block is generation 0 of a series
// begun at time 0.
int FingerSeriesOlder(const FingerSeries& now, const FingerSeries& last);

// The record's text for a database named so, and its reading: 1 when text
// (size bytes) is one whole record for that name; 0 for anything else
// (another database's, damaged).
std::string FingerSeenText(const char* database, const FingerSeries& series);
int ParseFingerSeen(const char* text, std::size_t size, const char* database, FingerSeries* out);

// The time a create run of database gives its new series: now, in
// microseconds since 1970 UTC, but always later than the series last
// recorded for it here, so a new create run is never taken for an older
// one (two in the same microsecond, a clock set back).
uint64_t FingerSeriesStart(const char* database);

// The path of database's record (260 bytes); 0 when it does not fit.
int FingerSeenPath(const char* database, char* out);
// The series last recorded for database: 1 and out, or 0 when there is no
// record (or none that can be read as one).
int ReadFingerSeen(const char* database, FingerSeries* out);
// Records series as the last one used of database, replacing the record in
// one step (a copy beside it, synced, renamed over it). 1 when recorded.
int WriteFingerSeen(const char* database, const FingerSeries& series);

// The series of the database file at path as its trailing block says,
// without checking the block: for the create run that has just written it.
// 1 and out when the file ends in a block of the series' form.
int FingerSeriesOfFile(const char* path, FingerSeries* out);
