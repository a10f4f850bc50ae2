/*
 * Turns window events into run control through exit_pressed. While it is 0, a close request or a
 * confirmed cancel only sets it; once it is set, the same requests let the window close. The other
 * commands go on to their own handlers.
 */
#include "run/window_commands.h"

#include "engine/engine.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "port/ui_port.h"
#include "run/result_list.h"
#include "run/run_state.h"

// The list box's selection-change notification.
const int LIST_SELECTION_CHANGED = 1;

int S2_OnClose() {
  if (!exit_pressed) {
    exit_pressed = 1;
    return 0;
  }
  return 1;
}

void S2_OnDestroy() {
  if (UiPort* ui = ActiveUi()) ui->Quit(0);
  DestroyVerifyEngine(hfinger);
  hfinger = nullptr;
  delete pmessages;
  pmessages = nullptr;
}

void S2_OnCommand(int id, int code) {
  UiPort* ui = ActiveUi();
  switch (id) {
    case IDC_CANCEL:
    case IDC_EXIT:
      ui->EnableControl(IDC_REPAIR, false);
      ui->EnableControl(IDC_CANCEL, false);
      ui->EnableControl(IDC_UPDATE, false);
      if (!exit_pressed) {
        // Without a message file the question is skipped and the run goes on.
        if (pmessages && ui->ShowMessageBox(false, Msg(kMsgStopRun), Msg(kMsgCaption),
                                            UI_MB_YESNO | UI_ICON_QUESTION) == UI_IDYES)
          exit_pressed = 1;
      } else {
        ui->PostClose();
      }
      // Cancel is enabled again on either path, while repair and update stay off.
      ui->EnableControl(IDC_CANCEL, true);
      break;
    case IDC_REPAIR: OnRepair(); break;
    case IDC_UPDATE: OnUpdate(); break;
    case IDC_RESULTS:
      if (code == LIST_SELECTION_CHANGED) OnResultSelection();
      break;
    default: break;
  }
}
