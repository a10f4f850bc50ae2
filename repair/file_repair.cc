// Dispatch of a file repair by extension, and the repair checksum.
#include "repair/file_repair.h"

#include <cctype>

#include "config/flags.h"
#include "fingerprint/signature.h"
#include "platform/file.h"
#include "port/slice.h"
#include "repair/repair_read.h"
#include "support/ascii_fold.h"

namespace {

// Whether the extension equals an upper-case name, case ignored.
bool ExtensionIs(const char* ext, const char* name) {
  for (; *name; ++ext, ++name) {
    if (AsciiUpper(static_cast<unsigned char>(*ext)) != static_cast<unsigned char>(*name)) return false;
  }
  return *ext == '\0';
}

}  // namespace

int RepairRead::RepairFile(File& file, char* side_name, int analyse_only) {
  Slice(SLICE_ENGINE);
  char ext[4] = {0};
  file.FileExtension(ext);
  if (ExtensionIs(ext, "EXE")) return RepairEXE(file, side_name, analyse_only);
  if (ExtensionIs(ext, "COM")) return RepairCOM(file, side_name, analyse_only);
  return 0;
}
