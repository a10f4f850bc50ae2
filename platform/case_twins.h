// Names of one directory that differ only in letter case. To the DOS names
// the walk and the databases use they are one name, so a file system that
// tells them apart would have two files answer to it: one is checked against
// the record the other made. Of such names only the first in byte order
// (which does not depend on the order the directory lists them in) is
// taken; the others are passed over as entries that cannot be named.
#pragma once

#include <cstddef>
#include <vector>

// For each of the names (null-terminated), 1 when another of them is the
// same name by ASCII letter case and comes first in byte order; else 0.
std::vector<unsigned char> CaseTwinsPassedOver(const std::vector<const char*>& names);
