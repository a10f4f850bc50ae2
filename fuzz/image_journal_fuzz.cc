// The undo journal's reader on hostile journals, and the recovery that acts
// on what it finds: every entry it accepts must lie inside the image it
// names, and undoing one onto an image of that size must stay inside it.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "platform/image/image_host_testing.h"
#include "platform/image/image_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ParsedJournal parsed;
  if (ParseJournal(bytes, &parsed) != kJournalSound) return 0;
  for (const JournalEntry& e : parsed.entries)
    if (e.old_bytes.empty() || e.offset + e.old_bytes.size() > parsed.image_size) std::abort();
  if (parsed.image_size > (1u << 20)) return 0;
  MemoryImageHost host(std::string(size_t(parsed.image_size), '\0'), parsed.image_identity);
  if (parsed.container) host.SetContainerDisk();  // a container's journal goes back through its reader
  host.PutJournal(bytes);
  if (RecoverImage(host, nullptr) != kRecoveryRolledBack || host.has_journal()) std::abort();
  return 0;
}
