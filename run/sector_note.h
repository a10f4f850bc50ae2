// A run that is to sign or compare the system sectors tells, once, when the
// first hard disk cannot be read (on POSIX: no disk is mapped for it, or its
// image is missing; on Windows: no rights to read it), so that leaving the
// sectors out is never silent; and when the partition table's address of
// the active partition gives way to its block number.
#pragma once

// Tests the first hard disk when the run uses sectors and shows the note, in
// a form that fits, in the current-item line. Call once at a run's start.
void CheckSectorAccess();
// The note of this run ("" when there is nothing to tell), for the report's
// header and the screen.
const char* SectorNote();
// The drive whose sectors this run could not check, or -1.
int SectorsNotCheckedDrive();
