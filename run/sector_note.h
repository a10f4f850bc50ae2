// A run that is to sign or compare the system sectors tells, once, when the
// first hard disk cannot be read (on POSIX: no disk is mapped for it, or its
// image is missing), so that leaving the sectors out is never silent.
#pragma once

// Tests the first hard disk when the run uses sectors; when it cannot be
// read, shows the note in the current-item line. Call once at a run's start.
void CheckSectorAccess();
// The note of this run ("" when the sectors could be read), for the report's
// header.
const char* SectorNote();
