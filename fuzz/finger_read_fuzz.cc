// Arbitrary bytes opened as a fingerprint database, then every operation of
// the reader run on it: both forms of LoadOptions, the three checks, the
// file-name iteration and the four updates (each rewrites the file and must
// leave the index that a fresh open would build). The first byte chooses
// the form: even, the rest is the file; odd, the rest goes behind a valid
// mark, format item and directory whose four offsets come from the next
// four bytes, so that the sections and the options list are reached.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/run_settings.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/signature.h"
#include "platform/file.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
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
  if (!CreateTempFile("FZF", db_path) || !CreateTempFile("FZP", program_path) ||
      !CreateTempFile("FZD", disk_path))
    std::abort();
  WriteFile(program_path, std::string(9000, 'p'));
  WriteFile(disk_path, std::string(512 * 63 * 2, 's'));
  setenv("SENTRINE_DISKS", (std::string("0x80=") + disk_path + ";0=" + disk_path).c_str(), 1);
}

// After an update the reader's index must be the one a fresh open builds.
void CheckIndex(int updated, const FingerRead& r) {
  if (!updated) return;
  FingerRead fresh(db_path);
  if (fresh.status != 0 || !r.Content().SameAs(fresh.Content())) std::abort();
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
