// Arbitrary bytes as the record of the last database used: read for two
// database names; a record that reads back is written again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fingerprint/finger_seen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  for (const char* database : {"D:\\FINGERP.SNF", "X"}) {
    FingerSeries series;
    if (ParseFingerSeen(text, size, database, &series) &&
        FingerSeenText(database, series) != std::string(text, size))
      std::abort();
  }
  return 0;
}
