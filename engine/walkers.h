// The two specialisations of the walk: the create run signs and records every
// executable file, the verify run compares it and collects the findings.
#pragma once

#include "engine/dir_search.h"

class MkLstDir : public DirSearch {
 public:
  explicit MkLstDir(const char* list) : DirSearch(list) {}
  // Signs the file, records it in the fingerprint database (and, for COM and
  // EXE files, in the repair database) and records a companion case.
  // FF_SAME when recorded; 0 for a file not selected or not readable, which
  // gets no record.
  unsigned short FileFunction(const char* dir, File& file, HFINGERFILE* h) override;
  READ_KIND ReadKindOf(File& file, HFINGERFILE* h) override;
  bool Hashes(HFINGERFILE* h) override;
};

class ChkFDir : public DirSearch {
 public:
  explicit ChkFDir(const char* list) : DirSearch(list) {}
  // Signs the file, compares it with the fingerprint database, classifies a
  // change with the repair database and adds a companion case. A recorded
  // file that cannot be read is changed beyond repair (it can no longer be
  // vouched for), an unrecorded one new; with "/NETVOL" it is skipped.
  unsigned short FileFunction(const char* dir, File& file, HFINGERFILE* h) override;
  READ_KIND ReadKindOf(File& file, HFINGERFILE* h) override;
  bool Hashes(HFINGERFILE* h) override;
  // Lists what it cannot check in the handle's passed_over list.
  void PassOver(const char* what, HFINGERFILE* h) override;
};

// After a complete verify walk: every recorded file that no longer exists
// goes to the deleted list and to the callback with 100 and
// STATUS_DELETED. FF_DELETED when any was reported, else FF_SAME (0 when
// there is nothing to iterate). Files the walk met (FingerRead::LastFileMet)
// exist without asking.
unsigned short DeleteCheck(HFINGERFILE* h, FINGER_CALLBACK callback);

// 1 when the file's extension (FileExtension) is EXE or COM, case ignored:
// only such files have repair records.
int HasRepairExtension(File& file);
