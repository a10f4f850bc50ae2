// The temporary directory as the runs see it: refused when other users could
// replace files in it, and named when findings could not be kept there.
#pragma once

// 1 when the temporary directory can be written by others and is not
// sticky: the message has been shown and the program ends with code 1.
int TempDirectoryRefused();
// The finding lists lost a finding (a write, flush or read failed, or a
// list could not be made): says so, naming the temporary directory, and
// ends the program with code 1, so the run never passes for a clean one.
void FindingsNotRecorded();
