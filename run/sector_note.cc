/*
 * Probes the first hard disk by reading one sector and keeps the resulting message in a static
 * buffer, which stays readable until the next check.
 */
#include "run/sector_note.h"

#include "config/flags.h"
#include "config/run_settings.h"
#include "msgfile/message_ids.h"
#include "platform/disk.h"
#include "port/ui_port.h"
#include "run/message_format.h"

namespace {

const unsigned char kFirstHardDisk = 0x80;
char note[256];

}  // namespace

void CheckSectorAccess() {
  // Cleared first, so that both early returns leave an empty note.
  note[0] = 0;
  if (flags.no_partition && flags.no_boot) return;
  unsigned char sector[2048];
  if (rwabs(2, kFirstHardDisk, 0, 0, 1, sector) == 0) return;
  FormatMessageText(note, sizeof note, kMsgSectorsNotChecked, int(kFirstHardDisk));
  if (UiPort* ui = ActiveUi()) ui->SetText(IDC_CURRENT, note);
}

const char* SectorNote() { return note; }
