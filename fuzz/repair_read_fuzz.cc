// Arbitrary bytes as a repair database: the input is the database as it
// reads once unscrambled (so mutations act on its items), scrambled here with
// the seed it carries and written to a temporary file. The reader opens it
// and runs lookups, a sector repair (no disk is mapped, so nothing can be
// written), an analysing repair of two fixture programs, the removal of a
// record and the addition of the fixtures' records. After each update that
// succeeds the reader must answer exactly as a reader opened afresh on the
// new file: its offsets and its index follow the change.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/file.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "repair/repair_read.h"
#include "repair/scramble.h"
#include "support/byte_reader.h"
#include "tests/support/test_programs.h"

namespace {

// What the reader answers for a few names: found or not, and the record.
std::string Lookups(RepairRead& reader) {
  static const char* const kNames[] = {"C:\\A.COM", "c:\\a.exe", "C:\\DOS\\X.COM", ""};
  std::string answers;
  for (const char* name : kNames) {
    for (int exe = 0; exe < 2; ++exe) {
      repair_struct rec;
      if (!(exe ? reader.GetEXEDataByName(name, rec) : reader.GetCOMDataByName(name, rec))) {
        answers += "-;";
        continue;
      }
      answers += std::string(rec.name) + ' ' + std::to_string(rec.size) + ' ' + std::to_string(rec.checksum) +
                 ' ' + std::string(reinterpret_cast<char*>(rec.start), rec.start_len) + ';';
    }
  }
  return answers;
}

// The reader after an update and one opened afresh on the result agree.
void ExpectFollows(RepairRead& reader) {
  RepairRead* fresh = new (MEMORY_FAR) RepairRead(reader.path);
  if (!fresh) return;
  if (fresh->valid != reader.valid) __builtin_trap();
  if (reader.valid &&
      (fresh->sector_offset != reader.sector_offset || fresh->com_offset != reader.com_offset ||
       fresh->exe_offset != reader.exe_offset || Lookups(*fresh) != Lookups(reader)))
    __builtin_trap();
  delete fresh;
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
  // Adds the records of the fixtures; each update that succeeds is checked.
  void Add(RepairRead& reader) const {
    if (dir.empty()) return;
    for (const char* name : {"C:\\A.COM", "C:\\A.EXE"}) {
      W32FileReadOnly file(name, -1);
      if (reader.UpdateNew(file)) ExpectFollows(reader);
    }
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
      if (reader->UpdateDeleted("C:\\A.COM")) ExpectFollows(*reader);
      fixtures.Add(*reader);
      delete reader;
    }
  }
  PlatformRemove(name);
  return 0;
}
