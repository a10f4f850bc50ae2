// The files a verify walk met, so that the deleted-file check need not ask
// the file system about them again. Paths compare without regard to ASCII
// letter case. The check asks in stored order, which is the order an
// earlier walk of the same tree met the files in, so each question is
// first tried against the path after the one that answered last; only a
// miss goes to a hash index, built on the first miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SeenFiles {
 public:
  void Add(const char* path);
  bool Contains(const char* path) const;
  std::size_t Count() const { return starts_.size(); }

 private:
  // The folded path of entry i: folded_[starts_[i] .. starts_[i+1]-1).
  bool EntryIs(std::size_t i, const std::string& folded) const;
  void BuildIndex() const;

  std::string folded_;           // every path upper-cased, one after the other
  std::vector<uint32_t> starts_;
  mutable std::vector<uint32_t> hashes_;  // of entries [0, size), made by BuildIndex
  mutable std::vector<uint32_t> slots_;  // entry + 1, 0 empty; sized a power of two
  mutable std::size_t next_ = 0;         // the entry after the one that answered last
  mutable std::string key_;              // the path asked about, folded
};
