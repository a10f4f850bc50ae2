/*
 * Loads a fingerprint database into memory in one go, then answers whether files, sectors and
 * hidden names match what it recorded. The constructor judges the mark, reads and parses the
 * bytes, and hands the result to Adopt; on failure only status tells why, and the checks and the
 * name iteration then answer 0. CheckFile and CheckSector look up a record, compare the signature
 * first and the sealed strong digest after it, and report findings through the lists of the
 * caller's handle. CheckFile also marks the records it found in met, which GetFileName and
 * LastFileMet read back during an iteration begun with GotoStartOfFileData.
 */
#include "fingerprint/finger_read.h"

#include <cstdio>
#include <cstring>

#include "fingerprint/finger_format.h"
#include "fingerprint/finger_handle.h"
#include "fingerprint/strong_digest.h"
#include "fingerprint/summary_data.h"
#include "platform/stdio_file.h"

namespace {

SummaryData* NewFilesList(HFINGERFILE* handle) {
  return handle && handle->read ? handle->read->new_files : nullptr;
}

}  // namespace

FingerRead::FingerRead(const char* name)
    : status(FINGER_USABLE),
      auth_state(FINGER_AUTH_UNCHECKED),
      sectors_offset(0),
      files_offset(0),
      options_offset(0),
      hidden_offset(0),
      files_read(0),
      files_total(0),
      name_cursor(0),
      last_name(0) {
  path[0] = 0;
  if (!name || std::strlen(name) > FINGER_NAME_MAX) {
    status = FINGER_CANNOT_OPEN;
    return;
  }
  std::strcpy(path, name);
  std::FILE* f = PlatformFopen(path, "rb");
  if (!f) {
    status = FINGER_CANNOT_OPEN;
    return;
  }
  // The mark decides first, so a large file of another kind is judged by it.
  unsigned char head[FINGER_MARK_SIZE];
  const size_t got = std::fread(head, 1, sizeof head, f);
  status = FingerJudgeMark(head, static_cast<uint32_t>(got));
  // The size stays -1 when the seek fails, so that case ends as FINGER_CANNOT_OPEN just like a
  // failing ftell.
  long size = -1;
  if (status == FINGER_USABLE && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (status == FINGER_USABLE && size < 0) status = FINGER_CANNOT_OPEN;
  if (status == FINGER_USABLE && static_cast<unsigned long>(size) > FingerMaxFileSize())
    status = FINGER_NOT_DATABASE;
  if (status != FINGER_USABLE) {
    std::fclose(f);
    return;
  }
  unsigned char* bytes = static_cast<unsigned char*>(OrvelLocalMalloc(static_cast<unsigned>(size)));
  if (!bytes) {
    std::fclose(f);
    status = FINGER_STATUS_NO_MEMORY;
    return;
  }
  size_t have = 0;
  if (std::fseek(f, 0, SEEK_SET) == 0) have = std::fread(bytes, 1, static_cast<size_t>(size), f);
  // Taken from the open stream, so the stamp belongs to the file the bytes came from even if path
  // is replaced meanwhile.
  FileStampOfStream(f, &stamp);
  std::fclose(f);
  // A file that cannot be read whole is not taken for a shorter database,
  // which an update would then write back in its place.
  if (have != static_cast<size_t>(size)) {
    OrvelLocalFree(bytes);
    status = FINGER_CANNOT_OPEN;
    return;
  }
  FingerContent parsed;
  status = parsed.Parse(bytes, static_cast<uint32_t>(have));
  if (status == FINGER_USABLE) Adopt(parsed);
}

// StrongKey waits for the deriving thread, which works on this object's members; destroying a
// std::thread that is still joinable would end the program.
FingerRead::~FingerRead() { StrongKey(); }

void FingerRead::Adopt(FingerContent& parsed) {
  // The swap leaves the former content in parsed, which releases it when the caller's object goes.
  content.Swap(parsed);
  met.clear();  // the records are others now
  last_name = 0;
  sectors_offset = content.offsets[0];
  files_offset = content.offsets[1];
  options_offset = content.offsets[2];
  hidden_offset = content.offsets[3];
}

unsigned short FingerRead::CheckFile(HFINGERFILE* handle, File& file, unsigned long signature,
                                     const ContentHash* hash, const StrongAttributes* attributes) {
  if (status != FINGER_USABLE || !content.files.present) return FINGER_NO_CHECK;
  char name[260];
  file.PathName(name);
  name[259] = 0;
  const FingerRecord* rec = content.FindFile(name);
  if (rec) {
    // The record's position in the section is the index shared by met, the strong entries and the
    // name iteration.
    const std::size_t at = static_cast<std::size_t>(rec - content.files.records);
    if (met.empty()) met.assign(content.files.parsed, 0);
    // Marked before any comparison, so a changed file counts as met too.
    if (at < met.size()) met[at] = 1;
    // The cast keeps the comparison at 32 bits where unsigned long is wider.
    if (!rec->has_signature || rec->signature != static_cast<uint32_t>(signature)) return FINGER_CHANGED;
    const unsigned char* stored = content.StrongFileEntry(static_cast<uint32_t>(at));
    if (!stored) return FINGER_SAME;
    const StrongEntry recorded = StrongEntryFrom(stored);
    if (recorded.has_digest) {
      // A change that keeps the 32-bit signature does not keep this.
      unsigned char now[SHA256_SIZE];
      // A recorded digest that cannot be compared counts as a change, never as a match. Testing
      // hash first also avoids waiting for the key when there is nothing to seal.
      if (!hash || !hash->ok || !StrongKey().ready) return FINGER_CHANGED;
      SealStrong(hash->digest, now);
      if (!SameDigest(now, recorded.digest)) return FINGER_CHANGED;
    }
    if (recorded.attributes.kind == STRONG_ATTR_NONE || !attributes ||
        SameAttributes(recorded.attributes, *attributes))
      return FINGER_SAME;
    if (handle && handle->read && handle->read->changed_attributes) {
      const std::string line = AttributesLine(name, recorded.attributes, *attributes);
      handle->read->changed_attributes->AddString(line.c_str());
    }
    return FINGER_SAME | FINGER_ATTRIBUTES;
  }
  if (SummaryData* list = NewFilesList(handle)) list->AddString(name);
  return FINGER_NEW;
}

unsigned short FingerRead::CheckSector(HFINGERFILE* handle, unsigned short drive, unsigned short cylinder,
                                       unsigned short head, unsigned short sector, unsigned long signature,
                                       const unsigned char* bytes) {
  if (status != FINGER_USABLE || !content.sectors.present) return FINGER_NO_CHECK;
  const FingerRecord* rec = content.FindSector(drive, cylinder, head, sector);
  if (rec) {
    bool same = rec->has_signature && rec->signature == static_cast<uint32_t>(signature);
    const unsigned char* stored =
        content.StrongSectorEntry(static_cast<uint32_t>(rec - content.sectors.records));
    // Without bytes the signature alone decides, whereas CheckFile answers changed when its hash
    // is missing.
    if (same && stored && bytes) {
      const StrongEntry recorded = StrongEntryFrom(stored);
      if (recorded.has_digest) {
        unsigned char now[SHA256_SIZE];
        ContentDigestOf(bytes, FINGER_SECTOR_BYTES, now);
        SealStrong(now, now);
        same = StrongKey().ready && SameDigest(now, recorded.digest);
      }
    }
    if (same) return FINGER_SAME;
    if (handle && handle->read && handle->read->changed_sectors) {
      SummarySectorStruct s = {drive, cylinder, head, sector};
      handle->read->changed_sectors->AddSectorStruct(&s);
    }
    return FINGER_CHANGED;
  }
  if (SummaryData* list = NewFilesList(handle)) {
    // With 16-bit numbers the longest text is 50 characters, 17 + 5 + 11 + 17, so it fits.
    char text[80];
    std::snprintf(text, sizeof text, "Sector on device %u  location %u:%u:%u", unsigned(drive),
                  unsigned(cylinder), unsigned(head), unsigned(sector));
    list->AddString(text);
  }
  return FINGER_NEW;
}

int FingerRead::CheckHidden(const char* name) {
  // Unlike the other checks, 0 here means either not stored or no section to ask.
  if (status != FINGER_USABLE || !content.hidden.present) return 0;
  return content.FindHidden(name) ? 1 : 0;
}

int FingerRead::GotoStartOfFileData() {
  // Reset before the status test, so after a 0 answer EndOfFileData sees 0 >= 0 and a loop ends at
  // once.
  files_read = 0;
  files_total = 0;
  name_cursor = 0;
  if (status != FINGER_USABLE || !content.files.present) return 0;
  files_total = content.files.count;
  // A count held at 65535 stands for every record the section holds.
  if (files_total == FINGER_MAX_RECORDS && content.files.parsed > files_total)
    files_total = content.files.parsed;
  return 1;
}

int FingerRead::GetFileName(char* out) {
  // Counted even when no name can be given, because EndOfFileData compares this count and a
  // caller's loop must still finish.
  ++files_read;
  out[0] = 0;
  last_name = 0;
  if (status != FINGER_USABLE || name_cursor >= content.files.parsed) return 0;
  // Stored plus one so that 0 can mean none: the second record gives 2, and LastFileMet reads
  // met[1]. It is set before the name is judged, so a record with an unusable name can still be
  // asked about.
  last_name = name_cursor + 1;
  const FingerRecord& rec = content.files.records[name_cursor++];
  if (!rec.has_data || rec.name_len > FINGER_NAME_MAX) return 0;
  std::memcpy(out, content.bytes + rec.data, rec.name_len);
  out[rec.name_len] = 0;
  return 1;
}

int FingerRead::EndOfFileData() { return files_read >= files_total; }

void FingerRead::ForgetMetFiles() { met.clear(); }

// The size test covers an empty met, as it is until CheckFile finds a record and again after
// ForgetMetFiles or Adopt.
int FingerRead::LastFileMet() const { return last_name > 0 && last_name <= met.size() && met[last_name - 1]; }
