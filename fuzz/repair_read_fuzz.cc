// Arbitrary bytes as a repair database: the input is the database as it
// reads once unscrambled (so mutations act on its items), scrambled here with
// the seed it carries and written to a temporary file. The reader opens it
// and runs lookups, a sector repair (no disk is mapped, so nothing can be
// written), an analysing repair of two fixture programs, and the removal of
// a record, then looks up again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "repair/repair_read.h"
#include "repair/repair_test_programs.h"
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

// C:\A.COM and C:\A.EXE, changed programs in a directory of their own
// mapped as C:. Whatever the database holds, analysing their repair must
// leave them and their directory exactly as they were.
struct Fixtures {
  Fixtures() {
    char made[] = "/tmp/sentrine-fuzz-repair-XXXXXX";
    if (!mkdtemp(made)) return;
    dir = made;
    setenv("SENTRINE_DRIVES", ("C=" + dir).c_str(), 1);
  }
  ~Fixtures() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Analyse(RepairRead& reader) const {
    if (dir.empty()) return;
    const std::pair<const char*, std::string> programs[] = {
        {"A.COM", InfectPrepend(MakeComProgram(600, 0x100, 1), 300, 2)},
        {"A.EXE", InfectInsert(MakeExeProgram(32, 0, 0, 1500, 3), 512, 300, 4)},
    };
    for (const auto& p : programs) std::ofstream(dir + "/" + p.first, std::ios::binary) << p.second;
    for (const auto& p : programs) {
      W32File file((std::string("C:\\") + p.first).c_str(), -1);
      char side[260];
      reader.RepairFile(file, side, 1);
    }
    for (const auto& p : programs)
      if (Read(p.first) != p.second) __builtin_trap();
    const std::filesystem::directory_iterator listing(dir);
    if (std::distance(begin(listing), end(listing)) != 2) __builtin_trap();
  }
  std::string dir;
};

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
      static const Fixtures fixtures;
      fixtures.Analyse(*reader);
      if (reader->UpdateDeleted("C:\\A.COM")) Lookups(*reader);
      delete reader;
    }
  }
  PlatformRemove(name);
  return 0;
}
