// The processors this process may run on: those of its affinity where the
// system keeps one (a process restricted to four of sixteen cores has four),
// at least 1.
#pragma once

unsigned AvailableCores();
