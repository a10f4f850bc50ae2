/*
 * Turns the engine's summary records into lines of the UI list, then carries out Repair and Update
 * on the line the user picks. BuildResultList notes where the items of a group begin; the handlers
 * later have just a line's index and text to go by, so they find its group from those starts and
 * its record by rendering the records again and comparing. TakeSelection refills the shared
 * selected buffer at the start of a handler, and RemoveLine keeps the starts in step with the
 * shrinking list.
 */
#include "run/result_list.h"

#include <cstring>

#include "engine/engine.h"
#include "fingerprint/summary_data.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/disk.h"
#include "platform/disk_in_use.h"
#include "platform/image_repair_problem.h"
#include "port/ui_port.h"
#include "run/database_trust.h"
#include "run/message_format.h"
#include "run/run_state.h"

// Zero can stand for "no items" because the report title is added first, ahead of any item.
int group_lb_index[FINDING_GROUP_COUNT] = {0};
// These names are references into the array, so the shifts in RemoveLine and the reset reach them
// too. Their order has to follow kFindingGroups.
int& repairable_lb_index = group_lb_index[0];
int& non_repair_lb_index = group_lb_index[1];
int& changed_sectors_lb_index = group_lb_index[2];
int& deleted_lb_index = group_lb_index[3];
int& hidden_lb_index = group_lb_index[4];
int& new_lb_index = group_lb_index[5];

namespace {

char selected[260];

// A summary record: a path of up to 1023 characters, or a sector record.
union SummaryItem {
  char path[1024];
  // Shares storage with path: the summary calls are handed item.path for both kinds of record, and
  // a sector record is then read through this member.
  SummarySectorStruct sector;
};

// The text is also the lookup key: FindSectorLine renders records through this same function, so
// display and search cannot drift apart.
void SectorLine(const SummarySectorStruct& s, char* out, size_t size) {
  FormatMessageText(out, size, kMsgSectorAddress, int(s.drive), int(s.cylinder), int(s.head), int(s.sector));
}

// The item text of a summary record as the list shows it.
void ItemText(SUMMARY_TYPE type, const SummaryItem& item, char* out, size_t size) {
  if (type == SUM_SECTORS) {
    SectorLine(item.sector, out, size);
  } else {
    // Stops at size - 1 to leave room for the terminator; size must be at least 1, or the
    // subtraction wraps.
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
  for (int& start : group_lb_index)
    if (start > index) --start;
}

// The group whose lines the line at index is among (the groups follow one
// another in the table's order); null before the first.
const FindingGroup* GroupOfLine(int index) {
  const FindingGroup* found = nullptr;
  for (unsigned i = 0; i < FINDING_GROUP_COUNT; ++i)
    if (group_lb_index[i] && index >= group_lb_index[i]) found = &kFindingGroups[i];
  return found;
}

// The selected line's index and text; -1 when nothing is selected.
int TakeSelection() {
  UiPort* ui = ActiveUi();
  int index = ui->ListSelection();
  // Cleared first, so that with no selection the previous line's text does not linger.
  selected[0] = 0;
  if (index < 0 || !ui->ListText(index, selected, sizeof selected)) return -1;
  return index;
}

bool InAttributesGroup(int index) {
  const FindingGroup* group = GroupOfLine(index);
  return group && group->type == SUM_ATTRIBUTES;
}

void Tell(unsigned message) { ActiveUi()->ShowMessageBox(true, Msg(message), Msg(kMsgCaption), UI_MB_OK); }

}  // namespace

int AddString(const char* text) { return ActiveUi()->ListAdd(text); }

void BuildResultList() {
  UiPort* ui = ActiveUi();
  AddString(Msg(kMsgReportTitle));
  if (exit_pressed) AddString(Msg(kMsgRunStopped));
  for (unsigned i = 0; i < FINDING_GROUP_COUNT; ++i) {
    const FindingGroup& g = kFindingGroups[i];
    SummaryItem item;
    int any = SummaryFirst(hfinger, g.type, item.path);
    int& start = group_lb_index[i];
    start = 0;
    // An empty group is left out altogether unless it is always listed; then it gets its heading
    // and the "none found" line, and its start stays 0.
    if (!any && !g.always_listed) continue;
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
      // Taken from the index AddString returns, since the optional "stopped" line and the groups
      // above move it. With title at 0 and heading at 1, the first item is at 2.
      if (start == 0) start = index;
      ui->LogEvent(g.event_id, text);
    }
  }
}

void OnResultSelection() {
  UiPort* ui = ActiveUi();
  const int index = TakeSelection();
  if (index < 0) return;
  // A drive path such as "C:\PROG.COM" has its colon second. Testing selected[0] first keeps an
  // empty text from being looked at further.
  ui->EnableControl(IDC_UPDATE, selected[0] && selected[1] == ':');
  // Decided by position, before the text lookups, and without asking CanRepair, which governs just
  // the file and sector repairs below.
  if (InAttributesGroup(index)) {
    // Repair gives the file its recorded attributes back.
    ui->EnableControl(IDC_REPAIR, true);
    return;
  }
  SummarySectorStruct sector;
  bool candidate = IsRepairableFile(selected) || FindSectorLine(selected, &sector);
  if (!candidate) {
    ui->EnableControl(IDC_REPAIR, false);
    return;
  }
  ui->EnableControl(IDC_REPAIR, CanRepair() != 0);
  // Needed for sector lines: "128:0:1:1" has no colon in second place, so the test above left
  // Update off.
  ui->EnableControl(IDC_UPDATE, true);
}

namespace {

// Why a sector repair wrote nothing, when a disk in use is the reason.
unsigned SectorNotWrittenMessage(unsigned short drive) {
  // A drive number above 0xFF would be cut by the cast and name another disk (0x180 would become
  // 0x80), so 0 is used without asking.
  switch (drive > 0xFF ? 0 : SectorDriveInUse(static_cast<unsigned char>(drive))) {
    case DISK_ON_LOOP_DEVICE: return kMsgSectorDiskOnLoop;
    case DISK_MOUNTED: return kMsgSectorDiskMounted;
    case DISK_LOCKED: return kMsgSectorDiskLocked;
    default: return kMsgSectorNotDealtWith;
  }
}

// Why a file repair wrote nothing, when its disk image is the reason.
unsigned FileNotRepairedMessage() {
  switch (LastImageRepairProblem()) {
    case IMAGE_REPAIR_IN_USE: return kMsgFileImageInUse;
    case IMAGE_REPAIR_READ_ONLY: return kMsgFileImageReadOnly;
    case IMAGE_REPAIR_DIRTY: return kMsgFileVolumeDirty;
    case IMAGE_REPAIR_NO_ROOM: return kMsgFileVolumeFull;
    case IMAGE_REPAIR_JOURNAL: return kMsgFileImageJournal;
    case IMAGE_REPAIR_FAILED: return kMsgFileImageFailed;
    case IMAGE_REPAIR_HIBERNATED: return kMsgFileVolumeHibernated;
    case IMAGE_REPAIR_UNCLEAN_JOURNAL: return kMsgFileVolumeUncleanJournal;
    case IMAGE_REPAIR_NO_NTFS: return kMsgFileNoNtfs;
    case IMAGE_REPAIR_CONTAINER: return kMsgFileImageContainer;
    // With no image problem on record, the general message below is used.
    case IMAGE_REPAIR_OK: break;
  }
  return kMsgFileNotRepaired;
}

}  // namespace

void OnRepair() {
  UiPort* ui = ActiveUi();
  // Cancel comes back at the end on every path, while Repair and Update stay off until a selection
  // enables them again.
  ui->EnableControl(IDC_REPAIR, false);
  ui->EnableControl(IDC_CANCEL, false);
  ui->EnableControl(IDC_UPDATE, false);
  int index = TakeSelection();
  if (index >= 0) {
    SummarySectorStruct s;
    // The order matters: attribute lines are known by position and sector lines by matching a
    // record, and whatever remains is taken as a file path. A line is removed after success alone,
    // so a failed one can be tried again.
    if (InAttributesGroup(index)) {
      if (RestoreFileAttributes(hfinger, selected)) {
        Tell(73);
        RemoveLine(index);
      } else {
        Tell(74);
      }
    } else if (FindSectorLine(selected, &s)) {
      RS_ERROR error = RS_FAILED;
      if (RepairSector(hfinger, s.drive, s.cylinder, s.head, s.sector, &error)) {
        Tell(71);
        RemoveLine(index);
      } else {
        Tell(SectorNotWrittenMessage(s.drive));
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
      // UT_SECTOR tells UpdateFile that the pointer leads to a sector record instead of a path,
      // hence the cast.
      if (UpdateFile(hfinger, reinterpret_cast<const char*>(&s), UT_SECTOR, &error)) {
        TellAccepted(hfinger, kMsgSectorAgrees);
        RemoveLine(index);
      } else {
        Tell(error == UF_STALE ? kMsgDbChangedMeanwhile : kMsgSectorNotDealtWith);
      }
    } else {
      const FindingGroup* group = GroupOfLine(index);
      // A sector is accepted by its record above, never by a line's text.
      const UPDATE_TYPE type = group && group->accept != UT_SECTOR ? group->accept : UT_CHANGED;
      if (UpdateFile(hfinger, selected, type, &error)) {
        TellAccepted(hfinger, kMsgChangeAccepted);
        RemoveLine(index);
      } else {
        Tell(error == UF_STALE ? kMsgDbChangedMeanwhile : kMsgChangeNotAccepted);
        // A refused file can be retried at once; after a failed sector accept Update stays off
        // until the line is selected again.
        ui->EnableControl(IDC_UPDATE, true);
      }
    }
  }
  ui->EnableControl(IDC_CANCEL, true);
}

// Clears this file's own state; the UI's list and findings_open are left alone.
void ResetResultListForTests() {
  for (int& start : group_lb_index) start = 0;
  selected[0] = 0;
}
