/*
 * Stores folded paths end to end in one string and answers whether a path is among them. Add
 * appends and drops the slot table; Contains folds the question into key_, tries the entry at
 * next_, then probes the table, which BuildIndex refills when empty. Even the const query changes
 * shared state, so concurrent calls on one object need a lock.
 */
#include "engine/seen_files.h"

#include <cstring>

#include "fingerprint/finger_walk.h"
#include "support/ascii_fold.h"

namespace {

// The database index's hash of a folded name (folding again changes
// nothing).
uint32_t HashOf(const char* folded, std::size_t n) {
  return finger_walk::HashName(reinterpret_cast<const unsigned char*>(folded), static_cast<uint32_t>(n));
}

}  // namespace

void SeenFiles::Add(const char* path) {
  const std::size_t start = folded_.size();
  const std::size_t n = std::strlen(path);
  folded_.append(path, n);
  FoldAscii(folded_.data() + start, n, &folded_[start]);
  starts_.push_back(static_cast<uint32_t>(start));
  slots_.clear();  // rebuilt at the next miss, hashes and all
}

bool SeenFiles::EntryIs(std::size_t i, const std::string& folded) const {
  const std::size_t start = starts_[i];
  const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : folded_.size();
  return end - start == folded.size() && std::memcmp(folded_.data() + start, folded.data(), folded.size()) == 0;
}

// Entries are only ever appended, so hashes made earlier stay valid and only later entries are
// hashed.
void SeenFiles::BuildIndex() const {
  // Questions asked in order never miss: the hashes are made only now.
  for (std::size_t i = hashes_.size(); i < starts_.size(); ++i) {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : folded_.size();
    hashes_.push_back(HashOf(folded_.data() + starts_[i], end - starts_[i]));
  }
  // At least twice as many slots as entries, so 3000 entries get 8192. The probing loops rely on
  // this: they stop only at an empty slot.
  std::size_t size = 16;
  while (size < 2 * starts_.size()) size *= 2;
  slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    std::size_t at = hashes_[i] & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<uint32_t>(i + 1);
  }
}

bool SeenFiles::Contains(const char* path) const {
  if (starts_.empty()) return false;
  const std::size_t n = std::strlen(path);
  key_.assign(path, n);
  FoldAscii(key_.data(), n, &key_[0]);
  if (next_ < starts_.size() && EntryIs(next_, key_)) {
    ++next_;
    return true;
  }
  if (slots_.empty()) BuildIndex();
  const uint32_t hash = HashOf(key_.data(), key_.size());
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const std::size_t i = slots_[at] - 1;
    if (hashes_[i] == hash && EntryIs(i, key_)) {
      // Moving the position here lets the next question in stored order succeed without the index.
      next_ = i + 1;
      return true;
    }
  }
  return false;
}
