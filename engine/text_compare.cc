/*
 * Compares and upper-cases texts through one shared folding helper.
 */
#include "engine/text_compare.h"
#include "support/ascii_fold.h"

// The cast keeps bytes from 0x80 up non-negative.
static inline int Up(char c) { return AsciiUpper(static_cast<unsigned char>(c)); }

int EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (Up(*a) != Up(*b)) return 0;
    if (*a == 0) return 1;
  }
}

int EqualNoCaseN(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (Up(a[i]) != Up(b[i])) return 0;
    // Both texts end here; reading on could overrun them.
    if (a[i] == 0) return 1;
  }
  return 1;
}

void UpperCase(char* text) {
  for (; *text; ++text) *text = static_cast<char>(Up(*text));
}
