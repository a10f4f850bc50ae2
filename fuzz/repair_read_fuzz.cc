// Arbitrary bytes as a repair database: the input is the database as it
// reads once unscrambled (so mutations act on its items), scrambled here with
// the seed it carries and written to a temporary file. The reader opens it
// and runs lookups, a sector repair (no disk is mapped, so nothing can be
// written), and the removal of a record, then looks up again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "repair/repair_read.h"
#include "repair/scramble.h"
#include "support/byte_reader.h"

namespace {

void Lookups(RepairRead& reader) {
  static const char* const kNames[] = {"C:\\A.COM", "c:\\a.exe", "C:\\DOS\\X.COM", ""};
  for (const char* name : kNames) {
    repair_struct rec;
    reader.GetCOMDataByName(name, rec);
    reader.GetEXEDataByName(name, rec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size >= 42) {
    encryption_checksum = DecodeU16(data + 38);
    InitDecr();
    ScrambleBytes(reinterpret_cast<unsigned char*>(&bytes[42]), uint32_t(size - 42), 42);
  }
  char name[260];
  if (!CreateTempFile("REP", name)) return 0;
  std::FILE* f = PlatformFopen(name, "wb");
  if (f) {
    PlatformFwrite(bytes.data(), 1, bytes.size(), f);
    PlatformFclose(f);
    RepairRead* reader = new (MEMORY_FAR) RepairRead(name);
    if (reader) {
      Lookups(*reader);
      reader->RepairSector(0x80, 0, 0, 1);
      if (reader->UpdateDeleted("C:\\A.COM")) Lookups(*reader);
      delete reader;
    }
  }
  PlatformRemove(name);
  return 0;
}
