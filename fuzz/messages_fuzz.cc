// Arbitrary bytes as a message file: validated, then every text of both
// tables looked up, both tables preloaded and the setup check run. An even
// first byte takes the rest as plain contents behind a correct mark and key,
// so that the index, the tables and the check table are reached.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "msgfile/message_format.h"
#include "msgfile/message_writer.h"
#include "msgfile/messages.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"

namespace {

void LookUpTable(Messages& m, unsigned first) {
  char text[256];
  // Texts are numbered without gaps, so the first miss is the table's end.
  for (unsigned n = first; n <= 0xFFFF; ++n) {
    if (m.GetMessageA(text, static_cast<unsigned short>(n)) < 0) break;
    if (first == 0 && n == 0x7FFF) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string image;
  if (size > 0 && (data[0] & 1) == 0) {
    image.assign(kMessagesMark, kMessagesMarkSize);
    image.append(reinterpret_cast<const char*>(data + 1), size - 1);
    if (image.size() < kMessagesScrambledFrom) image.resize(kMessagesScrambledFrom, '\0');
    SealMessageImage(&image);
  } else {
    image.assign(reinterpret_cast<const char*>(data), size);
  }
  char path[260];
  if (!CreateTempFile("FUZ", path)) return 0;
  std::FILE* f = PlatformFopen(path, "wb");
  if (f) {
    PlatformFwrite(image.data(), 1, image.size(), f);
    PlatformFclose(f);
    for (int keep_open = 0; keep_open < 2; ++keep_open) {
      Messages* m =
          new (MEMORY_FAR) Messages(path, MESSAGES_SECTION_SN, keep_open ? 0 : 8, nullptr, keep_open);
      if (!m) break;
      LookUpTable(*m, 0);
      LookUpTable(*m, 0x8000);
      m->PreLoad(0, 0x79);
      m->PreLoad(0x8000, 0x80EC);
      char message[256], version[16];
      m->SetupOK(path, "SENTRINE", message, version);
      m->GetMessageChecksum();
      delete m;
    }
  }
  PlatformRemove(path);
  return 0;
}
