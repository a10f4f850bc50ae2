// The four repair strategies and the order they are tried in. Each undoes
// one way code gets attached to a program, builds its candidate and lets the
// recorded repair checksum decide (repair/repair_candidate.h); one that does
// not fit the file fails its own tests or its checksum, so they can be tried
// one after another.
#include "platform/file.h"
#include "port/slice.h"
#include "repair/file_repair.h"
#include "repair/repair_candidate.h"
#include "repair/repair_create.h"
#include "repair/repair_read.h"
#include "support/byte_reader.h"

namespace {

// The bytes that begin the program as recorded: a COM file's first bytes,
// an EXE file's header. False for a record that cannot be repaired by the
// strategies that use them.
bool RecordedStart(const repair_struct* rec, unsigned char** pattern, unsigned long* length) {
  if (!rec || rec->size == 0) return false;
  if (rec->kind == REPAIR_KIND_COM) {
    *pattern = rec->start;
    *length = rec->start_len;
  } else if (rec->kind == REPAIR_KIND_EXE) {
    *pattern = rec->header;
    *length = rec->header_len;
  } else {
    return false;
  }
  return *pattern != nullptr && *length != 0;
}

// RepairStarter once the recorded start is known to stand at offset m.
int StarterAt(File& file, char* side_name, const repair_struct* rec, unsigned long m, int analyse_only) {
  const unsigned long s = file.Size();
  if (m > s || s - m < rec->size) return 0;
  RepairCandidate candidate(file, analyse_only);
  if (!candidate.valid || !file.OpenRead()) return 0;
  // The recorded number of bytes from where the recorded start is found.
  if (!candidate.Copy(file, m, rec->size)) return 0;
  return candidate.Finish(file, rec->checksum, side_name);
}

// RepairTopsy once the recorded start is known to stand at offset m.
int TopsyAt(File& file, char* side_name, const repair_struct* rec, unsigned long m, int analyse_only) {
  const unsigned long s = file.Size();
  if (m > s || s - m > m) return 0;
  RepairCandidate candidate(file, analyse_only);
  if (!candidate.valid || !file.OpenRead()) return 0;
  // The tail found at the recorded start goes back to the front; the bytes
  // between the overwritten front and that tail follow it.
  const unsigned long t = s - m;
  if (!candidate.CopyToEnd(file, m) || !candidate.Copy(file, t, m - t)) return 0;
  return candidate.Finish(file, rec->checksum, side_name);
}

// RepairStarter, then RepairTopsy, on one search: both look for the same
// recorded start in the same file.
int RepairFromRecordedStart(RepairRead& reader, File& file, char* side_name, const repair_struct* rec,
                            int analyse_only) {
  Slice(SLICE_ENGINE);
  unsigned char* pattern;
  unsigned long length;
  unsigned long m;
  if (!RecordedStart(rec, &pattern, &length) || !FindRepairPattern(reader, file, pattern, length, &m))
    return 0;
  return StarterAt(file, side_name, rec, m, analyse_only) || TopsyAt(file, side_name, rec, m, analyse_only);
}

}  // namespace

int RepairRead::RepairAppend(File& file, char* side_name, const repair_struct* rec, int analyse_only) {
  unsigned char* pattern;
  unsigned long length;
  if (!RecordedStart(rec, &pattern, &length)) return 0;
  RepairCandidate candidate(file, analyse_only);
  if (!candidate.valid || !candidate.Write(pattern, length) || !file.OpenRead()) return 0;
  // The file's own bytes behind the restored start, cut at the recorded size.
  if (length < rec->size && !candidate.Copy(file, length, rec->size - length)) return 0;
  return candidate.Finish(file, rec->checksum, side_name);
}

int RepairRead::RepairStarter(File& file, char* side_name, const repair_struct* rec, int analyse_only) {
  Slice(SLICE_ENGINE);
  unsigned char* pattern;
  unsigned long length;
  unsigned long m;
  if (!RecordedStart(rec, &pattern, &length) || !FindRepairPattern(*this, file, pattern, length, &m))
    return 0;
  return StarterAt(file, side_name, rec, m, analyse_only);
}

int RepairRead::RepairTopsy(File& file, char* side_name, const repair_struct* rec, int analyse_only) {
  unsigned char* pattern;
  unsigned long length;
  unsigned long m;
  if (!RecordedStart(rec, &pattern, &length) || !FindRepairPattern(*this, file, pattern, length, &m))
    return 0;
  return TopsyAt(file, side_name, rec, m, analyse_only);
}

int RepairRead::RepairEXEInsert(File& file, char* side_name, const repair_struct* rec, int analyse_only) {
  if (!rec || rec->kind != REPAIR_KIND_EXE || rec->size == 0 || rec->start_len == 0 || !rec->start) return 0;
  RepairCandidate candidate(file, analyse_only);
  if (!candidate.valid) return 0;
  unsigned long m;
  if (!FindRepairPattern(*this, file, rec->start, rec->start_len, &m)) return 0;
  // The file's present header area, then everything from the recorded
  // load-module start on.
  unsigned char header[REPAIR_EXE_HEADER];
  if (!file.SeekStart(0) || file.Read(header, sizeof header) != sizeof header) return 0;
  const unsigned long h = RepairLoadModuleStart(DecodeU16(header + 8));
  if (!candidate.Copy(file, 0, h) || !candidate.CopyToEnd(file, m)) return 0;
  return candidate.Finish(file, rec->checksum, side_name);
}

// Append, Starter, Topsy (and for an EXE file EXEInsert): the first whose
// candidate matches the recorded checksum ends the repair.
int RepairRead::RepairCOM(File& file, char* side_name, int analyse_only) {
  if (!valid) return 0;
  repair_struct rec;
  if (!GetCOMData(file, rec)) return 0;
  return RepairAppend(file, side_name, &rec, analyse_only) ||
         RepairFromRecordedStart(*this, file, side_name, &rec, analyse_only);
}

int RepairRead::RepairEXE(File& file, char* side_name, int analyse_only) {
  if (!valid) return 0;
  repair_struct rec;
  if (!GetEXEData(file, rec)) return 0;
  return RepairAppend(file, side_name, &rec, analyse_only) ||
         RepairFromRecordedStart(*this, file, side_name, &rec, analyse_only) ||
         RepairEXEInsert(file, side_name, &rec, analyse_only);
}
