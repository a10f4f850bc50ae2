// Case-blind comparisons of 8-bit path texts, as the walk compares directory
// and file names (letters compared upper-cased, everything else as it is).
#pragma once

#include <cstddef>

// 1 when a and b are equal ignoring case.
int EqualNoCase(const char* a, const char* b);
// 1 when the first n characters of a and b are equal ignoring case (a text
// shorter than n must end at the same place in both).
int EqualNoCaseN(const char* a, const char* b, std::size_t n);
// Upper-cases text in place.
void UpperCase(char* text);
