// Shortening a path for the one-line current-item display.
#pragma once

// A name of more than 36 characters with at least two backslashes and at
// least one more path element between the second backslash and its last
// element becomes, in place, the text up to the second backslash, "...\"
// and the last element: C:\WINDOWS\SYSTEM\IOSUBSYS\SCSIPORT.PDR gives
// C:\WINDOWS\...\SCSIPORT.PDR. Other names stay as they are.
void ShortenForDisplay(char* name);
