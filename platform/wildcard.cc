#include "platform/wildcard.h"
#include "support/ascii_fold.h"

#include <cstring>
#include <vector>

namespace {}  // namespace

// Dynamic programming from the end of the pattern: row i holds, for every
// position j of the name, whether pattern[i..] matches name[j..]. Only two
// rows are kept, so hostile names cannot make the match exponential.
int WildcardMatch(const char* pattern, const char* name) {
  const std::size_t p = std::strlen(pattern);
  const std::size_t n = std::strlen(name);
  std::vector<char> below(n + 1, 0), row(n + 1, 0);
  below[n] = 1;  // the empty pattern matches only the end of the name
  // A '*' just before a '.' never swallows the name's last '.', so "*."
  // means "no extension" and "*.COM" needs a real .COM at the end.
  const char* last = std::strrchr(name, '.');
  const std::size_t last_dot = last ? static_cast<std::size_t>(last - name) : n;
  for (std::size_t i = p; i-- > 0;) {
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    for (std::size_t j = n + 1; j-- > 0;) {
      const bool at_end = j == n;
      const unsigned char x = at_end ? 0 : static_cast<unsigned char>(name[j]);
      char m = 0;
      if (c == '*') {
        const bool before_dot = i + 1 < p && pattern[i + 1] == '.';
        m = below[j] || (!at_end && !(before_dot && j == last_dot) && row[j + 1]);
      } else if (c == '?') {
        if (at_end || x == '.')
          m = below[j];
        else
          m = below[j + 1];
      } else if (c == '.') {
        m = at_end ? below[j] : (x == '.' && below[j + 1]);
      } else {
        m = !at_end && AsciiUpper(c) == AsciiUpper(x) && below[j + 1];
      }
      row[j] = m;
    }
    below.swap(row);
  }
  return below[0] ? 1 : 0;
}

int HasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }
