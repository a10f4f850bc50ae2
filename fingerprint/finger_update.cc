// FingerRead's updates. Each one builds the changed database in memory,
// parses it (so the new index is ready before anything is replaced), writes
// it beside the database under a fresh "UPD" name, forces it to disk and
// replaces the database with it in one atomic step. Until that step the
// database and the object are untouched; after it both show the new content.
#include <cstdio>
#include <cstring>
#include <string>

#include "config/flags.h"
#include "config/run_settings.h"
#include "fingerprint/finger_auth.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_read.h"
#include "fingerprint/signature.h"
#include "fingerprint/strong_digest.h"
#include "platform/disk.h"
#include "platform/file_stamp.h"
#include "platform/stdio_file.h"
#include "platform/temp_file.h"
#include "support/byte_reader.h"
#include "support/memory.h"

namespace {

const uint32_t kWritePiece = 64 * 1024;

bool IsPartitionSector(uint16_t drive, uint16_t cylinder, uint16_t head, uint16_t sector) {
  return drive == 0x80 && cylinder == 0 && head == 0 && sector == 1;
}

}  // namespace

int FingerRead::OnDiskAsRead() {
  FileStamp now;
  if (!FileStampOf(path, &now) || !SameFileStamp(now, stamp) || now.size != content.size) return 0;
  std::FILE* f = PlatformFopen(path, "rb");
  if (!f) return 0;
  unsigned char* piece = static_cast<unsigned char*>(OrvelLocalMalloc(kWritePiece));
  bool same = piece != nullptr;
  uint32_t at = 0;
  while (same) {
    const size_t n = std::fread(piece, 1, kWritePiece, f);
    if (n == 0) break;
    same = n <= content.size - at && std::memcmp(piece, content.bytes + at, n) == 0;
    at += static_cast<uint32_t>(n);
  }
  same = same && !std::ferror(f) && at == content.size;
  std::fclose(f);
  OrvelLocalFree(piece);
  return same ? 1 : 0;
}

int FingerRead::WriteCopy(const FingerContent& next, char* tmp) {
  std::FILE* f = CreateTempStreamBeside(path, "UPD", tmp);
  if (!f) return 0;
  bool ok = true;
  for (uint32_t at = 0; ok && at < next.size; at += kWritePiece) {
    const uint32_t n = next.size - at < kWritePiece ? next.size - at : kWritePiece;
    ok = PlatformFwrite(next.bytes + at, 1, n, f) == n;
  }
  if (ok) ok = PlatformFsync(f) == 1;
  if (!PlatformFclose(f)) ok = false;
  if (!ok) PlatformRemove(tmp);
  return ok ? 1 : 0;
}

int FingerRead::Replace(FingerContent& next) {
  // Never built from a copy another run has replaced since it was read.
  if (!OnDiskAsRead()) return 0;
  char tmp[260];
  if (!WriteCopy(next, tmp)) return 0;
  const bool ok = PlatformReplace(tmp, path) == 1;
  if (!ok) PlatformRemove(tmp);
  // What is on disk now is what this object will hold.
  if (ok && !FileStampOf(path, &stamp)) stamp = FileStamp();
  return ok ? 1 : 0;
}

int FingerRead::BeginHeld() {
  if (holding || status != FINGER_USABLE || !OnDiskAsRead()) return 0;
  holding = true;
  held_changed = false;
  return 1;
}

int FingerRead::StageHeld(char* copy) {
  copy[0] = 0;
  return holding && held_changed && WriteCopy(content, copy);
}

void FingerRead::EndHeld(int kept) {
  if (!holding) return;
  holding = false;
  if (held_changed && !kept) Adopt(held_base);
  FingerContent dropped;
  held_base.Swap(dropped);
  held_changed = false;
  if (kept && !FileStampOf(path, &stamp)) stamp = FileStamp();
}

int FingerRead::Rewrite(unsigned long cut, unsigned long cut_len, const unsigned char* insert,
                        unsigned long insert_len, unsigned long count_pos, int count_delta, int section,
                        int kind, unsigned long record) {
  const FingerContent& old = content;
  // The change lies past the directory and inside the file; the count sits
  // before it, so its position does not move.
  if (cut < old.directory_pos + 16u || cut > old.size || cut_len > old.size - cut) return 0;
  // The block is renewed, never cut. The copy is signed under the proved
  // key, one generation on; a block whose key was not proved cannot be
  // renewed. A database without a block stays without one: only a create
  // run makes an authenticated database, so an update never vouches for
  // bytes nobody had authenticated.
  if (old.auth_pos && cut + cut_len > old.auth_pos) return 0;
  // The strong digests follow the records: an entry comes or goes with each.
  std::string strong;
  if (old.strong_pos &&
      (cut + cut_len > old.strong_pos ||
       !StrongSectionAfter(old, section, kind, static_cast<uint32_t>(record), strong_entry, &strong)))
    return 0;
  if (old.auth_pos && !auth_key.ready) return 0;
  FingerSeries series = old.auth_pos ? FingerBlockSeries(old.bytes + old.auth_pos) : FingerSeries();
  if (old.auth_pos && ++series.generation == 0) return 0;  // no generation left to raise
  const uint32_t old_end = old.auth_pos ? old.auth_pos : old.size;
  const uint32_t strong_at = old.strong_pos ? old.strong_pos : old_end;
  const uint32_t strong_was = old.StrongSize();
  const uint32_t block = old.auth_pos ? FINGER_AUTH_SIZE : 0;
  const uint64_t grown = uint64_t(old_end) - cut_len + insert_len - strong_was + strong.size() + block;
  if (grown > FingerMaxFileSize()) return 0;  // it would no longer open
  const uint32_t size = static_cast<uint32_t>(grown);

  uint32_t offsets[4];
  for (int i = 0; i < 4; ++i) {
    const uint32_t o = old.offsets[i];
    if (o >= cut + cut_len) {
      offsets[i] = static_cast<uint32_t>(o - cut_len + insert_len);
    } else if (o > cut && cut_len != insert_len) {
      return 0;  // a section starting inside the changed bytes: damaged
    } else {
      offsets[i] = o;
    }
  }
  unsigned count = 0;
  if (count_delta != 0) {
    if (count_pos + 2 > cut) return 0;
    const long stored = long(DecodeU16(old.bytes + count_pos));
    long c = stored + count_delta;
    if (stored == long(FINGER_MAX_RECORDS)) {
      // Held at its largest value: the section's records tell.
      const FingerSection& s = section == 0 ? old.sectors : section == 1 ? old.files : old.hidden;
      c = long(s.parsed) + count_delta;
    }
    if (c < 0) return 0;
    count = FingerStoredCount(static_cast<unsigned long>(c));
  }

  unsigned char* bytes = static_cast<unsigned char*>(OrvelLocalMalloc(size ? size : 1));
  if (!bytes) return 0;
  std::memcpy(bytes, old.bytes, cut);
  if (insert_len) std::memcpy(bytes + cut, insert, insert_len);
  std::memcpy(bytes + cut + insert_len, old.bytes + cut + cut_len, strong_at - cut - cut_len);
  unsigned char* rest = bytes + strong_at - cut_len + insert_len;
  if (!strong.empty()) std::memcpy(rest, strong.data(), strong.size());
  std::memcpy(rest + strong.size(), old.bytes + strong_at + strong_was, old_end - strong_at - strong_was);
  for (int i = 0; i < 4; ++i) EncodeU32(bytes + old.directory_pos + 4 * std::size_t(i), offsets[i]);
  if (count_delta != 0) EncodeU16(bytes + count_pos, static_cast<uint16_t>(count));
  if (block) {
    // The block made again over the new bytes, in the form with the series.
    const uint32_t signed_size = size - FINGER_AUTH_SIZE;
    const std::string sealed = FingerAuthBlock(auth_key, series, bytes, signed_size);
    std::memcpy(bytes + signed_size, sealed.data(), FINGER_AUTH_SIZE);
  }

  // The new content's index is ready before the database is replaced.
  const FingerChange change = {static_cast<uint32_t>(cut),
                               static_cast<uint32_t>(cut_len),
                               static_cast<uint32_t>(insert_len),
                               section,
                               static_cast<FINGER_CHANGE_KIND>(kind),
                               static_cast<uint32_t>(record)};
  FingerContent next;
  if (next.Patch(old, bytes, size, change) != 0) return 0;
  if (!holding && !Replace(next)) return 0;
  Adopt(next);
  // The first held change keeps the contents as read, to go back to.
  if (holding && !held_changed) {
    held_base.Swap(next);
    held_changed = true;
  }
  return 1;
}

int FingerRead::UpdateNew(File& file) {
  if (status != FINGER_USABLE || !content.files.present) return 0;
  char name[260];
  file.PathName(name);
  name[259] = 0;
  // The signature under the settings loaded from the database; a file that
  // cannot be read whole gets no record rather than a wrong one.
  if (!SearchFile(file)) return 0;
  const uint32_t signature = crc;
  // Its strong entry as well, from the bytes as they are now.
  StrongEntry entry;
  if (HasStrong() && !StrongEntryNow(file, &entry)) return 0;
  strong_entry = HasStrong() ? StrongEntryBytes(entry) : std::string();
  if (!file.OpenRead()) return 0;
  file.Close();
  const std::string record = FingerFileRecord(name, static_cast<uint32_t>(file.Size()), signature);
  const FingerSection& files = content.files;
  return Rewrite(files.count_pos + 2, 0, reinterpret_cast<const unsigned char*>(record.data()), record.size(),
                 files.count_pos, +1, 1, FCH_INSERT_FIRST, 0);
}

int FingerRead::UpdateDeleted(const char* name) {
  if (status != FINGER_USABLE || !name) return 0;
  const FingerRecord* rec = content.FindFile(name);
  if (!rec) return 0;
  return Rewrite(rec->start, rec->end - rec->start, nullptr, 0, content.files.count_pos, -1, 1, FCH_REMOVE,
                 static_cast<unsigned long>(rec - content.files.records));
}

int FingerRead::UpdateHidden(File& file) {
  if (status != FINGER_USABLE || !content.hidden.present) return 0;
  char name[260];
  file.PathName(name);
  name[259] = 0;
  const std::string record = FingerHiddenRecord(name);
  const FingerSection& hidden = content.hidden;
  return Rewrite(hidden.count_pos + 2, 0, reinterpret_cast<const unsigned char*>(record.data()),
                 record.size(), hidden.count_pos, +1, 2, FCH_INSERT_FIRST, 0);
}

int FingerRead::UpdateSector(unsigned short drive, unsigned short cylinder, unsigned short head,
                             unsigned short sector, int mode) {
  if (status != FINGER_USABLE) return 0;
  const FingerRecord* rec = content.FindSector(drive, cylinder, head, sector);
  // Only a record of the standard size can be renewed in place.
  if (!rec || rec->end - rec->start != FINGER_SECTOR_RECORD ||
      DecodeU16(content.bytes + rec->start + 4) != FINGER_SECTOR_BODY)
    return 0;
  if (rwabs(2, static_cast<unsigned char>(drive), cylinder, head, sector, Buffer) != 0) return 0;
  // The signature the verify run computes for this sector: the partition
  // sector in mode 2, a boot sector in the run's mode.
  if (mode == FINGER_SECTOR_MODE_BY_ADDRESS)
    mode = IsPartitionSector(drive, cylinder, head, sector) ? SIGN_CHECKSUM : flags.signature_mode;
  const int32_t run_mode = flags.signature_mode;
  flags.signature_mode = mode;
  crc = 0;
  PassIndex = 0;
  MakeCRC(512, 1);
  flags.signature_mode = run_mode;
  const std::string body = FingerSectorBody(drive, cylinder, head, sector, crc);
  strong_entry.clear();
  if (HasStrong()) {
    StrongEntry entry;
    entry.has_digest = StrongKey().ready != 0;
    ContentDigestOf(Buffer, FINGER_SECTOR_BYTES, entry.digest);
    StrongSeal(StrongKey(), entry.digest, entry.digest);
    strong_entry = StrongEntryBytes(entry);
  }
  return Rewrite(rec->start + FINGER_ITEM_SIZE, FINGER_SECTOR_BODY,
                 reinterpret_cast<const unsigned char*>(body.data()), body.size(), 0, 0, 0, FCH_REWRITE,
                 static_cast<unsigned long>(rec - content.sectors.records));
}
