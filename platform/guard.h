// The kit's resident guard, reached through its sector-access library.
#pragma once

// Calls the guard's switch export with two characters. Sets *status (99 when
// the library or its export is missing); answers 0 (nothing relies on it).
int CallGuard(char function, char argument, unsigned short* status);
