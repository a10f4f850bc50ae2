// Putting a finished file in place where the platform has no atomic replace
// (it refuses to rename over an existing file): the old file is renamed
// aside to an "OLD" name in its own directory, the new one renamed into its
// place, and the old one deleted. When the second rename fails the old file
// is renamed back, so the target is always there under its own name.
#pragma once

// 1 when from now stands at to; 0 with to unchanged otherwise.
int ReplaceBySwap(const char* from, const char* to);
