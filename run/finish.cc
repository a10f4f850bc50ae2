#include "run/finish.h"

#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "port/ui_port.h"
#include "run/progress_bar.h"
#include "run/run_state.h"

void FinishCreateTexts(bool complete) {
  UiPort* ui = ActiveUi();
  // A stopped or failed run's bar stays where the run ended.
  if (pProgressBar && complete) pProgressBar->Update(100);
  ui->SetText(IDC_CANCEL, Msg(kMsgClose));
  ui->SetText(IDC_UPDATE, Msg(kMsgUpdate));
  ui->SetText(IDC_CURRENT, Msg(kMsgDbComplete));
  exit_pressed = 1;
}
