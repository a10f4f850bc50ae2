// A note of the repair in progress, beside the fingerprint database
// ("<name>.RPR" and six characters), so that the next run can recognise
// what a run ended during a repair left: the repaired program replaces the
// changed one in one atomic step, so the program itself is always whole
// under its name, but its unfinished candidate ("<program>.RRR...", see
// repair/repair_candidate.h) may stand beside it. Where the platform swaps
// in place of an atomic replace, the changed program may stand aside under
// the swap's "OLD" name, and is put back.
#pragma once

#include <cstddef>
#include <string>

// Takes a note's bytes apart: 1 with the program's path when the note is
// whole, else 0.
int ParseRepairNote(const char* bytes, std::size_t n, std::string* program);

// Writes the note for the program at path; 1 with its name in note (260
// bytes). 0 when it cannot be written (nothing left behind).
int BeginRepairNote(const char* finger_path, const char* path, char* note);
// Removes the note after the repair, whatever its outcome.
void EndRepairNote(const char* note);

// Deals with the notes runs left beside the fingerprint database: removes
// each candidate beside the program it names (and puts a program that
// stands aside back under its name). Answers how many notes were whole;
// the program of the first goes into program (260 bytes, "" when none).
// Call it while the database's lock is held.
int FinishInterruptedRepairs(const char* finger_path, char* program);
