// Arbitrary bytes as the marker of an ended accept and as the note of an
// ended repair. Whatever the readers take from them must be what a marker
// or note written for it would hold: a marker's names are six name
// characters each, and the note's path is one a note can carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/accept_pair.h"
#include "engine/repair_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  std::string r, f;
  if (ParseAcceptMarker(bytes, size, &r, &f)) {
    const std::string again = "ACCEPT\nR " + r + "\nF " + f + "\nEND\n";
    if (r.size() != 6 || f.size() != 6 || again.size() != size || std::memcmp(again.data(), bytes, size) != 0)
      std::abort();
  }
  std::string program;
  if (ParseRepairNote(bytes, size, &program)) {
    if (program.empty() || program.size() > 259 || program.find('\0') != std::string::npos) std::abort();
  }
  return 0;
}
