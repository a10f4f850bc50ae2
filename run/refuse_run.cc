/*
 * Turns a message number and a path into an error box, setting both run flags before it shows and
 * requesting the quit last.
 */
#include "run/refuse_run.h"

#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "port/ui_port.h"
#include "run/message_format.h"
#include "run/run_state.h"

void RefuseRun(unsigned message, const char* path) {
  char text[256];
  FormatMessageText(text, sizeof text, message, path);
  UiPort* ui = ActiveUi();
  exit_pressed = 1;
  run_not_done = 1;
  ui->ShowMessageBox(true, text, Msg(kMsgErrorCaption), UI_MB_OK | UI_ICON_ERROR);
  ui->Quit(1);
}
