/*
 * Ends a run because of the temporary directory, either when a test of it fails or when findings
 * were lost. Both paths set exit_pressed, show an error box, then quit with code 1 and close the
 * window.
 */
#include "run/temp_dir_check.h"

#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/temp_file.h"
#include "port/ui_port.h"
#include "run/message_format.h"
#include "run/run_state.h"

int TempDirectoryRefused() {
  char dir[260];
  if (TempDirectoryState(dir) != TEMP_DIR_UNSAFE) return 0;
  char text[256];
  FormatMessageText(text, sizeof text, kMsgTempDirOpenToOthers, dir);
  UiPort* ui = ActiveUi();
  exit_pressed = 1;
  ui->ShowMessageBox(true, text, Msg(kMsgErrorCaption), UI_MB_OK | UI_ICON_ERROR);
  ui->Quit(1);
  ui->CloseNow();
  return 1;
}

void FindingsNotRecorded() {
  char dir[260];
  // Called for the directory name it puts in dir; the state itself does not matter here.
  TempDirectoryState(dir);
  char text[256];
  FormatMessageText(text, sizeof text, kMsgFindingsNotRecorded, dir);
  UiPort* ui = ActiveUi();
  exit_pressed = 1;
  ui->ShowMessageBox(true, text, Msg(kMsgErrorCaption), UI_MB_OK | UI_ICON_ERROR);
  ui->Quit(1);
  ui->CloseNow();
}
