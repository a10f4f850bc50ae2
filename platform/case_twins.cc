/*
 * Marks each name that has an ASCII-case twin earlier in byte order. Names are sorted by a hash of
 * their upper-cased bytes, which puts twins side by side in one run, and pairs are compared in
 * full only inside a run.
 */
#include "platform/case_twins.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "support/ascii_fold.h"

namespace {

std::uint64_t FoldedHash(const char* name) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = (h ^ AsciiUpper(*p)) * 1099511628211ull;
  return h;
}

bool SameFolded(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (AsciiUpper(static_cast<unsigned char>(*a)) != AsciiUpper(static_cast<unsigned char>(*b)))
      return false;
  // At least one name has ended here; they are equal only if both have, so "head" and "head.com"
  // differ.
  return *a == *b;
}

}  // namespace

std::vector<unsigned char> CaseTwinsPassedOver(const std::vector<const char*>& names) {
  std::vector<unsigned char> passed_over(names.size(), 0);
  // By folded hash, so that only names with an equal hash are compared.
  std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
  keyed.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) keyed.emplace_back(FoldedHash(names[i]), i);
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t run = 0; run < keyed.size();) {
    std::size_t end = run + 1;
    while (end < keyed.size() && keyed[end].first == keyed[run].first) ++end;
    for (std::size_t i = run; i < end; ++i) {
      const char* a = names[keyed[i].second];
      for (std::size_t j = run; j < end; ++j) {
        const char* b = names[keyed[j].second];
        // Equal hashes do not prove equal names, hence SameFolded. For a = "head" and b = "HEAD"
        // strcmp is negative and "head" is marked; exact duplicates compare as 0 and mark neither.
        if (i != j && SameFolded(a, b) && std::strcmp(b, a) < 0) {
          passed_over[keyed[i].second] = 1;
          break;
        }
      }
    }
    run = end;
  }
  return passed_over;
}
