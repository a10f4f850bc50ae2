#include "run/result_list.h"

#include <cstring>

#include "engine/engine.h"
#include "fingerprint/summary_data.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/disk.h"
#include "platform/image_repair_problem.h"
#include "port/ui_port.h"
#include "run/message_format.h"
#include "run/run_state.h"

int repairable_lb_index = 0, non_repair_lb_index = 0, changed_sectors_lb_index = 0, deleted_lb_index = 0,
    hidden_lb_index = 0, new_lb_index = 0;

namespace {

char selected[260];

// A summary record: a path of up to 1023 characters, or a sector record.
union SummaryItem {
  char path[1024];
  SummarySectorStruct sector;
};

struct Group {
  SUMMARY_TYPE type;
  unsigned heading;
  unsigned long event_id;
  int* start;
  bool always;  // shown with message 53 when it has no items
};

const Group kGroups[] = {
    {SUM_REPAIRABLE, kMsgRepairableFiles, 0x80001770UL, &repairable_lb_index, true},
    {SUM_NON_REPAIR, kMsgNonRepairableFiles, 0x80001771UL, &non_repair_lb_index, true},
    {SUM_SECTORS, kMsgChangedSectors, 0x80001775UL, &changed_sectors_lb_index, false},
    {SUM_DELETED, kMsgDeletedFiles, 0x80001773UL, &deleted_lb_index, false},
    {SUM_HIDDEN, kMsgHiddenFiles, 0x80001774UL, &hidden_lb_index, false},
    {SUM_NEW, kMsgNewFiles, 0x80001772UL, &new_lb_index, false},
};

void SectorLine(const SummarySectorStruct& s, char* out, size_t size) {
  FormatMessageText(out, size, kMsgSectorAddress, int(s.drive), int(s.cylinder), int(s.head), int(s.sector));
}

// The item text of a summary record as the list shows it.
void ItemText(SUMMARY_TYPE type, const SummaryItem& item, char* out, size_t size) {
  if (type == SUM_SECTORS) {
    SectorLine(item.sector, out, size);
  } else {
    size_t n = strnlen(item.path, size - 1);
    std::memcpy(out, item.path, n);
    out[n] = 0;
  }
}

// Finds the sector record whose line equals text; 1 and *out when found.
int FindSectorLine(const char* text, SummarySectorStruct* out) {
  SummaryItem item;
  char line[260];
  for (int ok = SummaryFirst(hfinger, SUM_SECTORS, item.path); ok;
       ok = SummaryNext(hfinger, SUM_SECTORS, item.path)) {
    SectorLine(item.sector, line, sizeof line);
    if (std::strcmp(line, text) == 0) {
      *out = item.sector;
      return 1;
    }
  }
  return 0;
}

int IsRepairableFile(const char* text) {
  SummaryItem item;
  for (int ok = SummaryFirst(hfinger, SUM_REPAIRABLE, item.path); ok;
       ok = SummaryNext(hfinger, SUM_REPAIRABLE, item.path))
    if (std::strcmp(item.path, text) == 0) return 1;
  return 0;
}

// Removes a line and moves the later groups' start indices up by one.
void RemoveLine(int index) {
  ActiveUi()->ListDelete(index);
  if (findings_open > 0) --findings_open;
  int* later[] = {&non_repair_lb_index, &changed_sectors_lb_index, &deleted_lb_index, &hidden_lb_index,
                  &new_lb_index};
  for (int* start : later)
    if (*start > index) --*start;
}

// The selected line's index and text; -1 when nothing is selected.
int TakeSelection() {
  UiPort* ui = ActiveUi();
  int index = ui->ListSelection();
  selected[0] = 0;
  if (index < 0 || !ui->ListText(index, selected, sizeof selected)) return -1;
  return index;
}

void Tell(unsigned message) { ActiveUi()->ShowMessageBox(true, Msg(message), Msg(kMsgCaption), UI_MB_OK); }

}  // namespace

int AddString(const char* text) { return ActiveUi()->ListAdd(text); }

void BuildResultList() {
  UiPort* ui = ActiveUi();
  AddString(Msg(kMsgReportTitle));
  for (const Group& g : kGroups) {
    SummaryItem item;
    int any = SummaryFirst(hfinger, g.type, item.path);
    *g.start = 0;
    if (!any && !g.always) continue;
    AddString(Msg(g.heading));
    if (!any) {
      AddString(Msg(kMsgNoneFound));
      continue;
    }
    files_changed = 1;
    for (int ok = any; ok; ok = SummaryNext(hfinger, g.type, item.path)) {
      char text[1024];
      ItemText(g.type, item, text, sizeof text);
      int index = AddString(text);
      ++findings_open;
      if (*g.start == 0) *g.start = index;
      ui->LogEvent(g.event_id, text);
    }
  }
}

void OnResultSelection() {
  UiPort* ui = ActiveUi();
  if (TakeSelection() < 0) return;
  ui->EnableControl(IDC_UPDATE, selected[0] && selected[1] == ':');
  SummarySectorStruct sector;
  bool candidate = IsRepairableFile(selected) || FindSectorLine(selected, &sector);
  if (!candidate) {
    ui->EnableControl(IDC_REPAIR, false);
    return;
  }
  ui->EnableControl(IDC_REPAIR, CanRepair() != 0);
  ui->EnableControl(IDC_UPDATE, true);
}

namespace {

// Why a file repair wrote nothing, when its disk image is the reason.
unsigned FileNotRepairedMessage() {
  switch (LastImageRepairProblem()) {
    case IMAGE_REPAIR_IN_USE: return kMsgFileImageInUse;
    case IMAGE_REPAIR_READ_ONLY: return kMsgFileImageReadOnly;
    case IMAGE_REPAIR_DIRTY: return kMsgFileVolumeDirty;
    case IMAGE_REPAIR_NO_ROOM: return kMsgFileVolumeFull;
    case IMAGE_REPAIR_JOURNAL: return kMsgFileImageJournal;
    case IMAGE_REPAIR_FAILED: return kMsgFileImageFailed;
    case IMAGE_REPAIR_OK: break;
  }
  return kMsgFileNotRepaired;
}

}  // namespace

void OnRepair() {
  UiPort* ui = ActiveUi();
  ui->EnableControl(IDC_REPAIR, false);
  ui->EnableControl(IDC_CANCEL, false);
  ui->EnableControl(IDC_UPDATE, false);
  int index = TakeSelection();
  if (index >= 0) {
    SummarySectorStruct s;
    if (FindSectorLine(selected, &s)) {
      RS_ERROR error = RS_FAILED;
      if (RepairSector(hfinger, s.drive, s.cylinder, s.head, s.sector, &error)) {
        Tell(71);
        RemoveLine(index);
      } else {
        Tell(72);
      }
    } else {
      RF_ERROR error = RF_FAILED;
      if (RepairFile(hfinger, selected, &error)) {
        Tell(73);
        RemoveLine(index);
      } else {
        Tell(FileNotRepairedMessage());
      }
    }
  }
  ui->EnableControl(IDC_CANCEL, true);
}

void OnUpdate() {
  UiPort* ui = ActiveUi();
  ui->EnableControl(IDC_UPDATE, false);
  ui->EnableControl(IDC_CANCEL, false);
  int index = TakeSelection();
  if (index >= 0) {
    SummarySectorStruct s;
    UF_ERROR error = UF_NONE;
    if (FindSectorLine(selected, &s)) {
      if (UpdateFile(hfinger, reinterpret_cast<const char*>(&s), UT_SECTOR, &error)) {
        Tell(71);
        RemoveLine(index);
      } else {
        Tell(error == UF_STALE ? kMsgDbChangedMeanwhile : kMsgSectorNotDealtWith);
      }
    } else {
      UPDATE_TYPE type = UT_CHANGED;
      if (new_lb_index && index >= new_lb_index)
        type = UT_NEW;
      else if (hidden_lb_index && index >= hidden_lb_index)
        type = UT_HIDDEN;
      else if (deleted_lb_index && index >= deleted_lb_index)
        type = UT_DELETED;
      if (UpdateFile(hfinger, selected, type, &error)) {
        Tell(92);
        RemoveLine(index);
      } else {
        Tell(error == UF_STALE ? kMsgDbChangedMeanwhile : kMsgChangeNotAccepted);
        ui->EnableControl(IDC_UPDATE, true);
      }
    }
  }
  ui->EnableControl(IDC_CANCEL, true);
}

void ResetResultListForTests() {
  repairable_lb_index = non_repair_lb_index = changed_sectors_lb_index = deleted_lb_index = hidden_lb_index =
      new_lb_index = 0;
  selected[0] = 0;
}
