#include "engine/walkers.h"

#include <cstring>

#include "config/run_settings.h"
#include "engine/companion_check.h"
#include "engine/is_executable.h"
#include "engine/result_bits.h"
#include "engine/steady_read.h"
#include "engine/text_compare.h"
#include "fingerprint/finger_create.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/signature.h"
#include "fingerprint/summary_data.h"
#include "platform/disk.h"
#include "platform/file_bytes_view.h"
#include "repair/repair_create.h"
#include "repair/repair_read.h"

int HasRepairExtension(File& file) {
  char ext[4];
  file.FileExtension(ext);
  return EqualNoCase(ext, "EXE") || EqualNoCase(ext, "COM");
}

namespace {

// Whether a create run records the file in the repair database: only COM
// and EXE files are kept there; the whole-file repair checksum of any other
// file would be read and thrown away.
bool WantsRepairRecord(File& file, HFINGERFILE* h) {
  return flags.use_repair_db && h->create && h->create->repair && HasRepairExtension(file);
}

// SearchFile's answer for the file, from the walk's own reading or from a
// reading thread's (which leaves crc and PassIndex as SearchFile would).
// *changing: the file was written during both of its readings.
int Signed(const ReadJob* prepared, File& file, bool* changing) {
  if (!prepared)
    return ReadSteadily(
        file, [&] { return SearchFile(file); }, changing);
  *changing = prepared->changing;
  prepared->signature.ApplyToWalk();
  return prepared->signature.signed_ok;
}

// A file written during both of its readings is neither recorded nor
// compared: its bytes were never all in the file at once.
unsigned short PassOverChanging(DirSearch& walk, File& file, HFINGERFILE* h) {
  ++files_changing;
  char path[260];
  file.PathName(path);
  walk.PassOver(path, h);
  return 0;
}

// Whether the walk checks the file: as the planning thread found when it
// handed the file to a reading thread (so that both agree), else now.
bool Selected(const ReadJob* prepared, File& file) {
  return prepared ? prepared->kind != READ_SIZE_ONLY : IsSelectedFile(file) != 0;
}

}  // namespace

namespace {

// Whether the create run records strong digests, and whether the verify
// run's database holds them: then every selected file is read whole.
bool CreatesStrong(HFINGERFILE* h) {
  return h && h->create && h->create->finger && h->create->finger->strong;
}
bool ChecksStrong(HFINGERFILE* h) { return h && h->read && h->read->finger && h->read->finger->HasStrong(); }

// The content digest and attributes of a file read whole (and the repair
// checksum where checksum is given), from the reading thread's job when it
// made them, else read here; the signature state is left as SearchFile
// would leave it. The answer is SearchFile's; *changing as Signed's.
int SignedWhole(const ReadJob* prepared, File& file, uint32_t* checksum, int* checksum_ok,
                const unsigned char** whole, unsigned long* whole_size, ContentHash* hash,
                StrongAttributes* attributes, bool* changing) {
  char path[260];
  if (prepared && ReadsWhole(prepared->kind)) {
    const int readable = Signed(prepared, file, changing);
    if (checksum) *checksum = prepared->signature.checksum;
    if (checksum_ok) *checksum_ok = prepared->signature.checksum_ok;
    if (prepared->has_whole) {
      *whole = prepared->whole.data();
      *whole_size = static_cast<unsigned long>(prepared->whole.size());
    }
    if (hash) *hash = prepared->hash;
    if (attributes) *attributes = prepared->attributes;
    return readable;
  }
  const int readable = ReadSteadily(
      file, [&] { return SearchFileWithChecksum(file, checksum, checksum_ok, whole, whole_size, hash); },
      changing);
  file.PathName(path);
  if (attributes) *attributes = StrongAttributesOf(path);
  return readable;
}

}  // namespace

bool MkLstDir::Hashes(HFINGERFILE* h) { return CreatesStrong(h); }

bool ChkFDir::Hashes(HFINGERFILE* h) { return ChecksStrong(h); }

READ_KIND MkLstDir::ReadKindOf(File& file, HFINGERFILE* h) {
  if (!IsSelectedFile(file)) return READ_SIZE_ONLY;
  const bool strong = CreatesStrong(h);
  if (WantsRepairRecord(file, h)) return strong ? READ_SIGN_CHECKSUM_STRONG : READ_SIGN_CHECKSUM;
  return strong ? READ_SIGN_STRONG : READ_SIGN;
}

READ_KIND ChkFDir::ReadKindOf(File& file, HFINGERFILE* h) {
  if (!IsSelectedFile(file)) return READ_SIZE_ONLY;
  return ChecksStrong(h) ? READ_SIGN_STRONG : READ_SIGN;
}

unsigned short MkLstDir::FileFunction(const char* dir, File& file, HFINGERFILE* h) {
  if (!Selected(prepared, file)) return 0;
  CREATE_FINGER* create = h->create;
  // Where a repair record is wanted, one reading of the file serves the
  // signature as well.
  const bool repair_record = WantsRepairRecord(file, h);
  uint32_t checksum = 0;
  int checksum_ok = 0;
  const unsigned char* whole = nullptr;  // the file's bytes, when one reading held them
  unsigned long whole_size = 0;
  // The signature, the database's own check that the file opens and the
  // repair record all read it through one open.
  FileHold hold(file);
  // A file that cannot be read leaves crc as the previous file left it;
  // recording that value would vouch for contents never seen.
  int readable;
  bool changing = false;
  const bool strong = CreatesStrong(h);
  StrongEntry entry;
  ContentHash hash;
  if (repair_record || strong) {
    readable = SignedWhole(prepared, file, repair_record ? &checksum : nullptr,
                           repair_record ? &checksum_ok : nullptr, &whole, &whole_size,
                           strong ? &hash : nullptr, strong ? &entry.attributes : nullptr, &changing);
    entry.has_digest = hash.ok;
    std::memcpy(entry.digest, hash.digest, sizeof entry.digest);
  } else {
    readable = Signed(prepared, file, &changing);
  }
  if (changing) return PassOverChanging(*this, file, h);
  if (!readable) return 0;
  if (create && create->finger) create->finger->AddFile(file, crc, strong ? &entry : nullptr);

  if (flags.companion_check) CompanionCheck(file, dir, h, COMPANION_CREATE);
  if (!flags.use_repair_db) return FF_SAME;
  if (repair_record && checksum_ok) {
    // Nothing above signs another file, so the bytes are still this one's.
    if (whole || (prepared && prepared->has_whole)) {
      FileBytesView bytes(file, whole, whole_size);
      create->repair->AddFile(bytes, checksum);
    } else {
      create->repair->AddFile(file, checksum);
    }
  }
  return FF_SAME;
}

unsigned short ChkFDir::FileFunction(const char* dir, File& file, HFINGERFILE* h) {
  if (!Selected(prepared, file)) return 0;
  READ_FINGER* read = h->read;
  FingerRead* finger = read ? read->finger : nullptr;
  char path[260];
  file.PathName(path);

  FileHold hold(file);  // the signature and any repair analysis share one open
  const bool strong = ChecksStrong(h);
  ContentHash hash;
  StrongAttributes attributes;
  int readable;
  bool changing = false;
  if (strong) {
    const unsigned char* whole = nullptr;
    unsigned long whole_size = 0;
    readable =
        SignedWhole(prepared, file, nullptr, nullptr, &whole, &whole_size, &hash, &attributes, &changing);
  } else {
    readable = Signed(prepared, file, &changing);
  }
  if (changing) return PassOverChanging(*this, file, h);
  // An unreadable file is passed over with "/NETVOL"; one gone since its
  // directory was read is left to the deleted-file check.
  if (!readable && (flags.network_volume || !Exist(path))) return 0;
  unsigned short check = 0;
  if (finger) {
    // An unreadable file has no signature: crc still holds the previous
    // file's. The lookup then only tells recorded from new (and lists a new
    // one); a recorded file counts as changed, since it can no longer be
    // vouched for.
    check = finger->CheckFile(h, file, crc, strong ? &hash : nullptr, strong ? &attributes : nullptr);
    if (!readable && (check == FF_SAME || check == FF_CHANGED)) check = FF_CHANGED;
  }
  unsigned short bits = check;
  if (flags.companion_check) bits |= CompanionCheck(file, dir, h, COMPANION_VERIFY);
  if (check != FF_CHANGED || !flags.use_repair_db) return bits;

  SummaryData* list = read->non_repair;
  if (readable && read->repair && HasRepairExtension(file)) {
    switch (read->repair->AnalFile(file)) {
      case ANAL_REPAIRABLE:
        bits |= FF_CHANGED | FF_REPAIRABLE;
        list = read->repairable;
        break;
      case ANAL_SUSPICIOUS: bits |= FF_CHANGED | FF_SUSPICIOUS; break;
      case ANAL_NOT_REPAIRABLE: bits |= FF_CHANGED | FF_NON_REPAIR; break;
    }
  } else {
    bits |= FF_CHANGED | FF_NON_REPAIR;
  }
  if (list) list->AddString(path);
  return bits;
}

void ChkFDir::PassOver(const char* what, HFINGERFILE* h) {
  if (h && h->read && h->read->passed_over) h->read->passed_over->AddString(what);
}

unsigned short DeleteCheck(HFINGERFILE* h, FINGER_CALLBACK callback) {
  READ_FINGER* read = h->read;
  if (!read || !read->finger || !read->finger->GotoStartOfFileData()) return 0;
  unsigned short bits = FF_SAME;
  char path[260];
  while (!read->finger->EndOfFileData() && !h->stopped) {
    if (!read->finger->GetFileName(path)) continue;
    if (read->finger->LastFileMet() || Exist(path)) continue;
    if (read->deleted) read->deleted->AddString(path);
    bits = FF_DELETED;
    if (callback) callback(100, path, STATUS_DELETED, h);
  }
  return bits;
}
