/*
 * Reads one sector of the first hard disk and keeps the outcome in two statics, the note and the
 * drive number, which the getters hand out afterwards. CheckSectorAccess clears both before
 * anything else, so they describe its latest call only.
 */
#include "run/sector_note.h"

#include "config/flags.h"
#include "config/run_settings.h"
#include "engine/system_areas.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/disk.h"
#include "port/ui_port.h"
#include "run/message_format.h"
#include "support/ascii_fold.h"

namespace {

const unsigned char kFirstHardDisk = 0x80;
char note[256];
int unchecked_drive = -1;

// Whether the directory list names a drive the first hard disk stands for
// (C: or a later letter).
bool ListsHardDisk() {
  const char* p = directories_to_scan;
  while (*p) {
    // Steps over the separator where the inner loop stopped, so only the first letter of each
    // entry is tested: "A:;D:" fails on A, then matches D.
    if (*p == ';') ++p;
    if (AsciiUpper(static_cast<unsigned char>(*p)) >= 'C' &&
        AsciiUpper(static_cast<unsigned char>(*p)) <= 'Z')
      return true;
    while (*p && *p != ';') ++p;
  }
  return false;
}

void Show(const char* text) {
  if (UiPort* ui = ActiveUi()) ui->SetText(IDC_CURRENT, text);
}

}  // namespace

void CheckSectorAccess() {
  note[0] = 0;
  unchecked_drive = -1;
  // With both kinds of sector switched off the disk is not touched, so an unreadable one leaves no
  // note.
  if (flags.no_partition && flags.no_boot) return;
  unsigned char sector[2048];
  if (rwabs(2, kFirstHardDisk, 0, 0, 1, sector) != 0) {
    unchecked_drive = kFirstHardDisk;
    FormatMessageText(note, sizeof note,
                      SectorDrivesAreMapped() ? kMsgSectorsNotChecked : kMsgSectorsNotReadable,
                      int(kFirstHardDisk));
    char shown[256];
    FormatMessageText(shown, sizeof shown, kMsgSectorsUncheckedShort, int(kFirstHardDisk));
    Show(shown);
    return;
  }
  if (flags.no_boot || !ListsHardDisk()) return;
  unsigned short cylinder = 0, head = 0, sector_number = 0;
  int disagrees = 0;
  // A failed search leaves the note empty; only a found partition whose addresses disagree is
  // reported.
  if (FindActiveBoot(&cylinder, &head, &sector_number, &disagrees) == 0 && disagrees) {
    FormatMessageText(note, sizeof note, kMsgTableAddressDisagrees, int(cylinder), int(head),
                      int(sector_number));
    Show(Msg(kMsgTableAddressShort));
  }
}

const char* SectorNote() { return note; }

int SectorsNotCheckedDrive() { return unchecked_drive; }
