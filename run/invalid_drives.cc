/*
 * Looks through a semicolon-separated list for the first entry whose drive root is missing.
 * MissingDriveOf asks the same of a single path by making a one-entry list of it, and
 * InvalidDrives applies the search to the start points, tells the user and asks the program to
 * end.
 */
#include "run/invalid_drives.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "config/run_settings.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/drive_type.h"
#include "port/ui_port.h"

char FirstMissingDrive(const char* list) {
  for (const char* entry = list; entry;) {
    char root[4] = {0};
    std::size_t len = std::strlen(entry);
    std::memcpy(root, entry, len < 3 ? len : 3);
    unsigned kind = GetDriveKind(root);
    // After a trailing ';' the entry is the empty rest of the text. Its first character is 0, so
    // even a missing kind reads as no missing drive.
    if (kind == DRIVE_KIND_UNKNOWN || kind == DRIVE_KIND_NO_ROOT_DIR) return entry[0];
    entry = std::strchr(entry, ';');
    if (entry) ++entry;
  }
  return 0;
}

char MissingDriveOf(const char* path) {
  if (!path || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return 0;
  const char root[4] = {path[0], ':', '\\', 0};
  return FirstMissingDrive(root);
}

int InvalidDrives() {
  char letter = FirstMissingDrive(directories_to_scan);
  if (letter == 0) return 0;
  UiPort* ui = ActiveUi();
  // Without a UI nobody is told, but the caller still gets 1 and does not start the run.
  if (ui) {
    // Message 116 is checked to carry exactly one character insertion.
    char text[256];
    std::snprintf(text, sizeof text, Msg(kMsgDriveMissing), letter);
    ui->ShowMessageBox(true, text, Msg(kMsgErrorCaption), UI_MB_OK);
    ui->PostClose();
    ui->Quit(1);
  }
  return 1;
}
