// Dispatch of a file repair by extension, and the repair checksum.
#include "repair/file_repair.h"

#include <cctype>

#include "config/flags.h"
#include "fingerprint/signature.h"
#include "platform/file.h"
#include "repair/repair_read.h"
#include "shell/slice.h"

namespace {

// Whether the extension equals an upper-case name, case ignored.
bool ExtensionIs(const char* ext, const char* name) {
  for (; *name; ++ext, ++name) {
    if (std::toupper(static_cast<unsigned char>(*ext)) != *name) return false;
  }
  return *ext == '\0';
}

}  // namespace

int RepairChecksum(File& file, uint32_t* out) {
  const int32_t mode = flags.signature_mode;
  const uint16_t step = flags.sample_step;
  const int32_t turbo = flags.turbo;
  const uint32_t saved_crc = crc;
  const unsigned short saved_index = PassIndex;
  flags.signature_mode = SIGN_CHECKSUM;
  flags.sample_step = 1;
  flags.turbo = 0;
  const int ok = SearchFile(file);
  const uint32_t sum = crc;
  flags.signature_mode = mode;
  flags.sample_step = step;
  flags.turbo = turbo;
  crc = saved_crc;
  PassIndex = saved_index;
  if (!ok) return 0;
  *out = sum;
  return 1;
}

int RepairRead::RepairFile(File& file, char* side_name, int analyse_only) {
  Slice(SLICE_ENGINE);
  char ext[4] = {0};
  file.FileExtension(ext);
  if (ExtensionIs(ext, "EXE")) return RepairEXE(file, side_name, analyse_only);
  if (ExtensionIs(ext, "COM")) return RepairCOM(file, side_name, analyse_only);
  return 0;
}
