// Reading the finding lists back once the walk has ended.
#include <cstring>

#include "engine/engine.h"
#include "fingerprint/summary_data.h"

namespace {

// Hands out a verify run's findings one record per call. SummaryFirst rewinds the list of the
// given type and reads; SummaryNext reads on from the position the list itself keeps, so readers
// of one list share it. Both answer 0 until the handle is marked stopped, and for an unknown type.
SummaryData* ListOf(HFINGERFILE* h, SUMMARY_TYPE type) {
  if (!h || !h->stopped || !h->read) return nullptr;
  READ_FINGER* read = h->read;
  switch (type) {
    case SUM_NEW: return read->new_files;
    case SUM_SECTORS: return read->changed_sectors;
    case SUM_REPAIRABLE: return read->repairable;
    case SUM_NON_REPAIR: return read->non_repair;
    case SUM_DELETED: return read->deleted;
    case SUM_HIDDEN: return read->hidden;
    case SUM_PASSED_OVER: return read->passed_over;
    case SUM_ATTRIBUTES: return read->changed_attributes;
  }
  return nullptr;
}

// For sectors, out needs room for a whole SummarySectorStruct, and stays untouched when no record
// is read.
int ReadRecord(SummaryData* list, SUMMARY_TYPE type, char* out) {
  if (type != SUM_SECTORS) return list->ReadString(out);
  // out is a byte buffer with no alignment promised.
  SummarySectorStruct record;
  if (!list->ReadSectorStruct(&record)) return 0;
  std::memcpy(out, &record, sizeof record);
  return 1;
}

}  // namespace

int SummaryFirst(HFINGERFILE* h, SUMMARY_TYPE type, char* out) {
  SummaryData* list = ListOf(h, type);
  if (!list) return 0;
  list->GotoFirst();
  return ReadRecord(list, type, out);
}

int SummaryNext(HFINGERFILE* h, SUMMARY_TYPE type, char* out) {
  SummaryData* list = ListOf(h, type);
  if (!list) return 0;
  return ReadRecord(list, type, out);
}

// Does not ask for stopped, unlike ListOf; one missing or failed list makes the answer 0 for all
// eight.
int FindingListsSound(HFINGERFILE* h) {
  if (!h || !h->read) return 0;
  READ_FINGER* read = h->read;
  SummaryData* lists[] = {read->new_files,   read->changed_sectors,   read->repairable,
                          read->non_repair,  read->deleted,           read->hidden,
                          read->passed_over, read->changed_attributes};
  for (SummaryData* list : lists)
    if (!list || list->failed) return 0;
  return 1;
}
