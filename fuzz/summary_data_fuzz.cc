// Arbitrary bytes as the temporary file of a summary list, read back as texts
// and sector records in an order chosen by the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fingerprint/summary_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SummaryData* list = new (MEMORY_FAR) SummaryData();
  if (!list) return 0;
  if (list->valid) {
    // The list's file has no name: the input goes in through its stream.
    std::FILE* f = list->work;
    if (std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0) {
      list->written = static_cast<uint32_t>(size);
      list->GotoFirst();
      char text[SUMMARY_TEXT_MAX + 1];
      SummarySectorStruct sector;
      // Each answer of 1 moves on by at least one byte, so this ends.
      for (size_t i = 0;; ++i) {
        const bool as_text = size == 0 || (data[i % size] & 1);
        const int got = as_text ? list->ReadString(text) : list->ReadSectorStruct(&sector);
        if (!got && (as_text || !list->ReadString(text))) break;
      }
      list->End();
    }
  }
  delete list;
  return 0;
}
