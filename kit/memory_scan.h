// The memory scanner's search: the running processes' readable memory,
// looked through for the standard anti-virus test signature.
#pragma once

#include <string>

enum ScanResult { SCAN_CLEAN = 0, SCAN_NOT_CHECKED = 1, SCAN_FOUND = 2 };

// The signature, put together at run time so that the scanner's own file
// does not hold it in one piece.
std::string TestSignature();
// Looks through every process but this one: SCAN_FOUND when one holds the
// signature, SCAN_CLEAN when at least one was read and none holds it,
// SCAN_NOT_CHECKED when none could be read.
ScanResult ScanMemory();
