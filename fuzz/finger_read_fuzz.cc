// Arbitrary bytes opened as a fingerprint database, then every operation of
// the reader run on it: both forms of LoadOptions, the three checks, the
// file-name iteration and the four updates (each rewrites the file and must
// leave the index that a fresh open would build). After the open and after
// each update the checks must answer as a plain first-match scan of the
// sections does, for every stored name and address. The first byte chooses
// the form: even, the rest is the file; odd, the rest goes behind a valid
// mark, format item and directory whose four offsets come from the next
// four bytes, so that the sections and the options list are reached. An
// authentication block behind FP_END is parsed at the open and checked by
// LoadOptions with the password (a database without one gets one from the
// first update, so the updates write blocks as well). Strong digests after
// FP_END are parsed at the open; a record with one is changed when the
// check is given no digest.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "fingerprint/finger_auth.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_index.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/signature.h"
#include "platform/file.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "support/ascii_fold.h"
#include "support/byte_reader.h"

namespace {

char db_path[260];
char program_path[260];
char disk_path[260];

void WriteFile(const char* path, const std::string& bytes) {
  std::FILE* f = PlatformFopen(path, "wb");
  if (!f) std::abort();
  PlatformFwrite(bytes.data(), 1, bytes.size(), f);
  PlatformFclose(f);
}

void Setup() {
  if (db_path[0]) return;
  // A stored PBKDF2 count is run as stored; a high one only costs time here.
  finger_auth_max_iterations = 64;
  if (!CreateTempFile("FZF", db_path) || !CreateTempFile("FZP", program_path) ||
      !CreateTempFile("FZD", disk_path))
    std::abort();
  WriteFile(program_path, std::string(9000, 'p'));
  WriteFile(disk_path, std::string(512 * 63 * 2, 's'));
  setenv("SENTRINE_DISKS", (std::string("0x80=") + disk_path + ";0=" + disk_path).c_str(), 1);
}

// A section scanned from its start, one record after the other, as a
// lookup without an index reads it: for each whole record its last name
// (or address) item and its last signature item.
struct ScannedRecord {
  std::string key;  // the name up to its zero, or the 8 address bytes
  bool keyed = false;
  bool signed_ = false;
  uint32_t signature = 0;
};
struct Scanned {
  bool present = false;
  std::vector<ScannedRecord> records;
};

Scanned Scan(const FingerContent& c, uint32_t offset, uint32_t start_tag, uint32_t record_tag,
             uint32_t end_tag, uint32_t key_tag, bool address) {
  Scanned out;
  ByteReader r(c.bytes, c.size);
  uint32_t tag;
  uint16_t value;
  auto item = [&] { return r.U32(&tag) && r.U16(&value); };
  if (!r.Seek(offset) || !item() || tag != start_tag) return out;
  out.present = true;
  for (;;) {
    if (!item() || tag != record_tag) return out;
    ScannedRecord rec;
    for (;;) {
      if (!item()) return out;  // cut off: not a record
      if (tag == end_tag) break;
      const unsigned char* p = r.here();
      if (!r.Skip(value)) return out;
      if (tag == key_tag) {
        const void* zero = address ? nullptr : std::memchr(p, 0, value);
        const size_t n = address ? 8 : zero ? size_t(static_cast<const unsigned char*>(zero) - p) : value;
        rec.keyed = address ? value >= 8 : n <= FINGER_NAME_MAX;
        rec.key.assign(reinterpret_cast<const char*>(p), rec.keyed ? n : 0);
      } else if (tag == FP_SIGNATURE) {
        rec.signed_ = value >= 4;
        if (rec.signed_) rec.signature = DecodeU32(p);
      }
    }
    out.records.push_back(rec);
  }
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(uint8_t(a[i])) != AsciiUpper(uint8_t(b[i]))) return false;
  return true;
}

// The first record of a scan whose key equals key, or null.
const ScannedRecord* First(const Scanned& s, const std::string& key, bool address) {
  for (const ScannedRecord& rec : s.records)
    if (rec.keyed && (address ? rec.key == key : SameText(rec.key, key))) return &rec;
  return nullptr;
}

unsigned short Expected(const Scanned& s, const ScannedRecord* rec, uint32_t signature) {
  if (!s.present) return FINGER_NO_CHECK;
  if (!rec) return FINGER_NEW;
  return rec->signed_ && rec->signature == signature ? FINGER_SAME : FINGER_CHANGED;
}

// The reader's checks answer as the plain scan of its content does, for
// every stored name and address (a name also in other letter case), the
// program's name and a name that is stored nowhere.
void CheckAnswers(FingerRead& r) {
  if (r.status != 0) return;
  const FingerContent& c = r.Content();
  const Scanned files = Scan(c, c.offsets[1], FP_FILES, FP_FILE, FP_FILE_END, FP_FILE_NAME, false);
  const Scanned hidden =
      Scan(c, c.offsets[3], FP_HIDDEN, FP_HIDDEN_ENTRY, FP_HIDDEN_END, FP_HIDDEN_NAME, false);
  const Scanned sectors =
      Scan(c, c.offsets[0], FP_SECTORS, FP_SECTOR, FP_SECTOR_END, FP_SECTOR_ADDRESS, true);
  std::vector<std::string> names = {program_path, "C:\\NOWHERE.COM"};
  for (const Scanned* s : {&files, &hidden})
    for (size_t i = 0; i < s->records.size() && i < 64; ++i) {
      std::string name = s->records[i].key;
      if (!s->records[i].keyed) continue;
      names.push_back(name);
      for (char& ch : name) ch = char(ch ^ (std::isalpha(uint8_t(ch)) ? 0x20 : 0));
      names.push_back(name);
    }
  for (const std::string& name : names) {
    const ScannedRecord* rec = First(files, name, false);
    const uint32_t signature = rec ? rec->signature : 0;
    W32FileReadOnly file(name.c_str(), 0);
    // A record with a strong digest is changed when no digest is given.
    const unsigned char* strong =
        rec ? c.StrongFileEntry(static_cast<uint32_t>(rec - files.records.data())) : nullptr;
    for (uint32_t sig : {signature, signature + 1}) {
      unsigned short want = Expected(files, rec, sig);
      if (want == FINGER_SAME && strong && (strong[0] & 1)) want = FINGER_CHANGED;
      if (r.CheckFile(nullptr, file, sig) != want) std::abort();
    }
    if (r.CheckHidden(name.c_str()) != (hidden.present && First(hidden, name, false) ? 1 : 0)) std::abort();
  }
  std::vector<std::string> addresses = {std::string("\x80\0\0\0\0\0\1\0", 8)};
  for (size_t i = 0; i < sectors.records.size() && i < 16; ++i)
    if (sectors.records[i].keyed) addresses.push_back(sectors.records[i].key);
  for (const std::string& a : addresses) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a.data());
    const ScannedRecord* rec = First(sectors, a, true);
    const uint32_t signature = rec ? rec->signature : 0;
    for (uint32_t sig : {signature, signature + 1})
      if (r.CheckSector(nullptr, DecodeU16(p), DecodeU16(p + 2), DecodeU16(p + 4), DecodeU16(p + 6), sig) !=
          Expected(sectors, rec, sig))
        std::abort();
  }
}

// After an update the reader's index must be the one a fresh open builds,
// and answer as a plain scan does.
void CheckIndex(int updated, FingerRead& r) {
  if (!updated) return;
  FingerRead fresh(db_path);
  if (fresh.status != 0 || !r.Content().SameAs(fresh.Content())) std::abort();
  CheckAnswers(r);
}

int Answer() {
  std::strcpy(Password, "FUZZPASS");
  return 1;
}

std::string Image(const uint8_t* data, size_t size) {
  if (size == 0) return std::string();
  if ((data[0] & 1) == 0) return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string rest;
  if (size > 5) rest.assign(reinterpret_cast<const char*>(data + 5), size - 5);
  std::string image(finger_mark, FINGER_MARK_SIZE);
  FingerPutItem(image, FP_FORMAT, 4);
  AppendU16(image, 0);
  AppendU16(image, 1);
  FingerPutItem(image, FP_DIRECTORY, 16);
  for (size_t i = 1; i <= 4; ++i) {
    const uint32_t pick = i < size ? data[i] : 0;
    AppendU32(image, uint32_t(64 + pick * rest.size() / 256));
  }
  return image + rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  ResetConfigForTests();
  ResetSignatureForTests();
  WriteFile(db_path, Image(data, size));

  FingerRead* r = new (MEMORY_FAR) FingerRead(db_path);
  if (!r) return 0;
  r->LoadOptions(nullptr);
  r->LoadOptions(Answer);
  CheckAnswers(*r);
  W32FileReadOnly program(program_path, -1);
  r->CheckFile(nullptr, program, 0);
  r->CheckSector(nullptr, 0x80, 0, 0, 1, 0);
  r->CheckHidden("C:\\COMMAND.COM");
  char name[260];
  if (r->GotoStartOfFileData()) {
    std::string first;
    for (int i = 0; i < 70000 && !r->EndOfFileData(); ++i)
      if (r->GetFileName(name) && first.empty()) first = name;
    if (!first.empty()) CheckIndex(r->UpdateDeleted(first.c_str()), *r);
  }
  CheckIndex(r->UpdateNew(program), *r);
  CheckIndex(r->UpdateHidden(program), *r);
  CheckIndex(r->UpdateSector(0x80, 0, 0, 1), *r);
  CheckIndex(r->UpdateSector(0, 0, 0, 1, 3), *r);
  r->CheckFile(nullptr, program, 0);
  r->CheckHidden(program_path);
  r->LoadOptions(Answer);
  delete r;
  ResetConfigForTests();
  ResetSignatureForTests();
  return 0;
}
