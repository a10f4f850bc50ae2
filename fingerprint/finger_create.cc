#include "fingerprint/finger_create.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/flags.h"
#include "config/run_settings.h"
#include "crypto/sha256.h"
#include "fingerprint/finger_auth.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_seen.h"
#include "platform/disk.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "support/byte_reader.h"

namespace {

const unsigned kCopyPiece = 64 * 1024;

char* CopyName(const char* name) {
  char* s = static_cast<char*>(OrvelLocalMalloc(static_cast<unsigned>(std::strlen(name) + 1)));
  if (s) std::strcpy(s, name);
  return s;
}

// A text item whose data is the text, with its zero when zero is set.
bool PutText(std::string& out, uint32_t tag, const char* text, bool zero) {
  const size_t n = std::strlen(text) + (zero ? 1 : 0);
  if (n > 0xFFFF) return false;
  FingerPutItem(out, tag, static_cast<uint16_t>(n));
  out.append(text, n);
  return true;
}

// Copies the temporary stream `in` from its start onto out (and into mac);
// true when exactly `expected` bytes were copied and written.
bool FileAppend(std::FILE* out, std::FILE* in, unsigned long expected, HmacSha256& mac) {
  if (!in || std::fseek(in, 0, SEEK_SET) != 0) return false;
  unsigned char* piece = static_cast<unsigned char*>(OrvelLocalMalloc(kCopyPiece));
  bool ok = piece != nullptr;
  unsigned long copied = 0;
  while (ok) {
    const size_t n = std::fread(piece, 1, kCopyPiece, in);
    if (n == 0) break;
    ok = PlatformFwrite(piece, 1, n, out) == n;
    mac.Update(piece, n);
    copied += static_cast<unsigned long>(n);
  }
  if (std::ferror(in)) ok = false;
  OrvelLocalFree(piece);
  return ok && copied == expected;
}

}  // namespace

FingerCreate::FingerCreate(const char* name, int replace_existing)
    : status(0),
      failure(FC_FAIL_NONE),
      final_name(nullptr),
      assembled(nullptr),
      replace(replace_existing),
      strong(strong_digest ? 1 : 0),
      files_tmp(nullptr),
      sectors_tmp(nullptr),
      options_tmp(nullptr),
      hidden_tmp(nullptr),
      strong_tmp(nullptr),
      sector_count(0),
      file_count(0),
      options_count(0),
      hidden_count(0),
      sectors_bytes(0),
      files_bytes(0),
      options_bytes(0),
      hidden_bytes(0),
      strong_bytes(0),
      files_out(nullptr),
      sectors_out(nullptr),
      options_out(nullptr),
      hidden_out(nullptr),
      strong_out(nullptr),
      finished(0),
      finish_result(0) {
  final_name = CopyName(name);
  if (!final_name) {
    status = 2;
    return;
  }
  if (!replace && Exist(final_name)) {
    status = 1;
    return;
  }
  // The file the database is assembled in proves the place can be written.
  char beside[260];
  if (!CreateTempFileBeside(final_name, "FIN", beside) || !(assembled = CopyName(beside))) {
    if (beside[0] && !assembled) PlatformRemove(beside);
    status = 2;
    return;
  }
  if (!CreateTemp(&files_tmp, &files_out) || !CreateTemp(&sectors_tmp, &sectors_out) ||
      !CreateTemp(&options_tmp, &options_out) || !CreateTemp(&hidden_tmp, &hidden_out) ||
      (strong && !CreateTemp(&strong_tmp, &strong_out))) {
    status = 2;
    Discard();
  }
}

FingerCreate::~FingerCreate() {
  if (status == 0) Finish();
  RemoveTemps();
  if (assembled) PlatformRemove(assembled);
  OrvelLocalFree(assembled);
  OrvelLocalFree(final_name);
}

// The temporary file lives by its stream, read back through it at the end;
// it keeps a name only where the platform cannot remove an open file's.
int FingerCreate::CreateTemp(char** name, std::FILE** out) {
  char made[260];
  *out = CreateTempStream("FIN", made);
  if (!*out) return 0;
  if (!made[0]) return 1;
  *name = CopyName(made);
  if (!*name) {
    // Closed first: an open file cannot be removed on Windows.
    PlatformFclose(*out);
    *out = nullptr;
    PlatformRemove(made);
  }
  return *name != nullptr;  // the name is kept: RemoveTemps deletes the file
}

int FingerCreate::FlushTemps() {
  bool ok = true;
  for (std::FILE* f : {files_out, sectors_out, options_out, hidden_out})
    ok = f && PlatformFflush(f) && ok;  // read back and deleted: never kept
  if (strong) ok = strong_out && PlatformFflush(strong_out) && ok;
  return ok ? 1 : 0;
}

void FingerCreate::CloseTemps() {
  for (std::FILE** f : {&files_out, &sectors_out, &options_out, &hidden_out, &strong_out}) {
    if (*f) PlatformFclose(*f);
    *f = nullptr;
  }
}

void FingerCreate::RemoveTemps() {
  CloseTemps();
  char** temps[] = {&files_tmp, &sectors_tmp, &options_tmp, &hidden_tmp, &strong_tmp};
  for (char** t : temps) {
    if (!*t) continue;
    PlatformRemove(*t);
    OrvelLocalFree(*t);
    *t = nullptr;
  }
}

int FingerCreate::CanAdd() const { return status == 0 && failure == FC_FAIL_NONE && !finished; }

int FingerCreate::Append(std::FILE* out, const std::string& record, unsigned long* counter,
                         unsigned long* bytes) {
  // A database the reader would refuse to open is not made.
  const unsigned long kFrame = 256;  // mark, format, directory, section items
  if (sectors_bytes + files_bytes + options_bytes + hidden_bytes + strong_bytes + sector_entries.size() +
          record.size() + 2ul * FINGER_STRONG_ENTRY + kFrame >
      FingerMaxFileSize()) {
    failure = FC_FAIL_TOO_MANY;
    return 0;
  }
  // A write the buffer took may still fail when it reaches the disk; the
  // flush and close in Finish catch that and fail the database.
  if (PlatformFwrite(record.data(), 1, record.size(), out) != record.size()) {
    failure = FC_FAIL_WRITE;
    return 0;
  }
  ++*counter;
  *bytes += static_cast<unsigned long>(record.size());
  return 1;
}

int FingerCreate::AddOptions(char* password) {
  if (!CanAdd()) return 0;
  std::string items;
  FingerPutItem(items, FP_PASSWORD_CHECK, 2);
  AppendU16(items, FingerPasswordCheck(password));
  FingerPutItem(items, FP_SETTINGS, FLAGS_SIZE);
  unsigned char stored[FLAGS_SIZE];
  StoreFlags(flags, stored);
  items.append(reinterpret_cast<const char*>(stored), FLAGS_SIZE);
  bool ok = PutText(items, FP_SCAN_DIRS, directories_to_scan, false) &&
            PutText(items, FP_IGNORE_DIRS, directories_to_ignore, false);
  if (report_filename)
    ok = ok && PutText(items, FP_REPORT_NAME, report_filename, true);
  else
    FingerPutItem(items, FP_REPORT_NAME, 0);
  std::string extensions;
  for (int i = 0; ok && i < EXE_EXTENSION_SLOTS && EXE_extensions[i]; ++i)
    ok = PutText(extensions, FP_EXTENSION, EXE_extensions[i], true);
  ok = ok && extensions.size() <= 0xFFFF;
  FingerPutItem(items, FP_EXTENSIONS, static_cast<uint16_t>(extensions.size()));
  items += extensions;
  FingerPutItem(items, FP_EXTENSIONS_END, 0);
  ok = ok && PutText(items, FP_REPAIR_NAME, RepairName, true);
  FingerPutItem(items, FP_OPTIONS_END, 0);
  if (!ok || items.size() > 0xFFFF) {
    failure = FC_FAIL_WRITE;  // a setting too long for its item
    return 0;
  }
  // The key of the authentication block comes from the same password text;
  // it is derived while the run goes on.
  if (!auth.Start(password) || (strong && !strong_key.Start(password))) {
    failure = FC_FAIL_WRITE;
    return 0;
  }
  std::string list;
  FingerPutItem(list, FP_OPTIONS_BEGIN, static_cast<uint16_t>(items.size()));
  list += items;
  return Append(options_out, list, &options_count, &options_bytes);
}

int FingerCreate::AddSector(unsigned short drive, unsigned short cylinder, unsigned short head,
                            unsigned short sector, unsigned long signature, const StrongEntry* strong_entry) {
  if (!CanAdd()) return 0;
  std::string record;
  FingerPutItem(record, FP_SECTOR, FINGER_SECTOR_BODY);
  record += FingerSectorBody(drive, cylinder, head, sector, static_cast<uint32_t>(signature));
  if (!Append(sectors_out, record, &sector_count, &sectors_bytes)) return 0;
  if (strong) sector_entries += StrongEntryBytes(strong_entry ? *strong_entry : StrongEntry());
  return 1;
}

int FingerCreate::AddFile(File& file, unsigned long signature, const StrongEntry* strong_entry) {
  if (!CanAdd()) return 0;
  char name[260];
  file.PathName(name);
  name[259] = 0;
  if (!file.OpenRead()) return 0;
  file.Close();
  if (!Append(files_out,
              FingerFileRecord(name, static_cast<uint32_t>(file.Size()), static_cast<uint32_t>(signature)),
              &file_count, &files_bytes))
    return 0;
  if (!strong) return 1;
  unsigned long entries = 0;  // counted with the record
  return Append(strong_out, StrongEntryBytes(strong_entry ? *strong_entry : StrongEntry()), &entries,
                &strong_bytes);
}

int FingerCreate::AddHidden(char* name) {
  if (!CanAdd()) return 0;
  if (std::strlen(name) > FINGER_NAME_MAX) return 0;  // no path is that long
  return Append(hidden_out, FingerHiddenRecord(name), &hidden_count, &hidden_bytes);
}

int FingerCreate::Assemble() {
  if (finished || status != 0 || !assembled) return 0;
  // Every record must be written out before the assembly reads the files back.
  const int flushed = FlushTemps();
  const int ok = failure == FC_FAIL_NONE && flushed ? WriteFinal() : 0;
  RemoveTemps();
  if (!ok && failure == FC_FAIL_NONE) failure = FC_FAIL_WRITE;
  return ok;
}

int FingerCreate::PutInPlace() {
  if (finished || status != 0 || !assembled) return 0;
  // Without replace an existing file is never overwritten, also one that
  // another program made while this run went on.
  const int ok =
      replace ? PlatformReplace(assembled, final_name) == 1 : PlatformRename(assembled, final_name) == 1;
  if (ok) {
    OrvelLocalFree(assembled);
    assembled = nullptr;
  } else if (failure == FC_FAIL_NONE) {
    failure = FC_FAIL_WRITE;
  }
  return Conclude(ok);
}

void FingerCreate::Discard() {
  if (!(finished && finish_result)) Conclude(0);
}

int FingerCreate::Conclude(int result) {
  if (!result) {
    RemoveTemps();
    if (assembled) {
      PlatformRemove(assembled);
      OrvelLocalFree(assembled);
      assembled = nullptr;
    }
  }
  finished = 1;
  finish_result = result;
  return result;
}

int FingerCreate::Finish() {
  if (finished) return finish_result;
  if (status != 0) return Conclude(0);
  if (!Assemble()) return Conclude(0);
  return PutInPlace();
}

int FingerCreate::WriteFinal() {
  std::FILE* out = PlatformFopen(assembled, "wb");
  if (!out) return 0;
  const uint32_t sectors_at = 64;
  const uint32_t files_at = sectors_at + static_cast<uint32_t>(sectors_bytes) + 12;
  const uint32_t options_at = files_at + static_cast<uint32_t>(files_bytes) + 12;
  const uint32_t hidden_at = options_at + static_cast<uint32_t>(options_bytes);

  std::string head(finger_mark, FINGER_MARK_SIZE);
  FingerPutItem(head, FP_FORMAT, 4);
  AppendU16(head, 0);
  AppendU16(head, 1);
  FingerPutItem(head, FP_DIRECTORY, 16);
  AppendU32(head, sectors_at);
  AppendU32(head, files_at);
  AppendU32(head, options_at);
  AppendU32(head, hidden_at);
  FingerPutItem(head, FP_SECTORS, FingerStoredCount(sector_count));

  // Every byte written goes into the MAC of the authentication block.
  const FingerAuthKey& key = auth.Take();
  HmacSha256 mac(key.key, sizeof key.key);
  auto put = [out, &mac](const std::string& s) {
    mac.Update(s.data(), s.size());
    return PlatformFwrite(s.data(), 1, s.size(), out) == s.size();
  };
  std::string sectors_end, files_start, options_start, hidden_start, end;
  FingerPutItem(sectors_end, FP_SECTORS_END, 0);
  FingerPutItem(files_start, FP_FILES, FingerStoredCount(file_count));
  FingerPutItem(options_start, FP_OPTIONS, 0);
  FingerPutItem(hidden_start, FP_HIDDEN, FingerStoredCount(hidden_count));
  FingerPutItem(end, FP_END, 0);

  bool ok = put(head) && FileAppend(out, sectors_out, sectors_bytes, mac) && put(sectors_end) &&
            put(files_start) && FileAppend(out, files_out, files_bytes, mac) && put(options_start) &&
            FileAppend(out, options_out, options_bytes, mac) && put(hidden_start) &&
            FileAppend(out, hidden_out, hidden_bytes, mac) && put(end);
  if (ok && strong) ok = WriteStrong(out, mac);
  // The authentication block closes the file (none without the options,
  // which hold the password it is keyed by).
  if (ok && key.ready) {
    // A create run begins a new series of the database.
    FingerSeries series;
    series.created = FingerSeriesStart(final_name);
    series.generation = 1;
    ok = put(FingerAuthHead(key, series));
    unsigned char sum[FINGER_AUTH_MAC];
    mac.Final(sum);
    ok = ok && PlatformFwrite(sum, 1, sizeof sum, out) == sizeof sum;
  }
  ok = PlatformFsync(out) && ok;
  ok = PlatformFclose(out) && ok;
  return ok ? 1 : 0;
}

bool FingerCreate::WriteStrong(std::FILE* out, HmacSha256& mac) {
  const FingerAuthKey& key = strong_key.Take();
  if (!key.ready || !strong_out || std::fseek(strong_out, 0, SEEK_SET) != 0) return false;
  auto put = [out, &mac](const std::string& s) {
    mac.Update(s.data(), s.size());
    return PlatformFwrite(s.data(), 1, s.size(), out) == s.size();
  };
  // Each entry's content digest is sealed with the key now that it is known.
  const StrongSealer sealer(key);
  auto sealed = [&sealer](const unsigned char* p) {
    StrongEntry e = StrongEntryFrom(p);
    if (e.has_digest) sealer.Seal(e.digest, e.digest);
    return StrongEntryBytes(e);
  };
  bool ok = put(StrongHead(key, static_cast<uint32_t>(sector_count), static_cast<uint32_t>(file_count)));
  const unsigned char* sectors = reinterpret_cast<const unsigned char*>(sector_entries.data());
  for (std::size_t at = 0; ok && at < sector_entries.size(); at += FINGER_STRONG_ENTRY)
    ok = put(sealed(sectors + at));
  unsigned char entry[FINGER_STRONG_ENTRY];
  unsigned long copied = 0;
  while (ok && std::fread(entry, 1, sizeof entry, strong_out) == sizeof entry) {
    ok = put(sealed(entry));
    copied += FINGER_STRONG_ENTRY;
  }
  return ok && !std::ferror(strong_out) && copied == strong_bytes &&
         sector_entries.size() == sector_count * FINGER_STRONG_ENTRY && put(StrongEnd());
}
