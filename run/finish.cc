#include "run/finish.h"

#include "run/progress_bar.h"
#include "run/run_state.h"
#include "port/ui_port.h"
#include "msgfile/messages.h"

void FinishCreateTexts() {
  UiPort* ui = ActiveUi();
  if (pProgressBar) pProgressBar->Update(100);
  ui->SetText(IDC_CANCEL, Msg(35));
  ui->SetText(IDC_UPDATE, Msg(85));
  ui->SetText(IDC_CURRENT, Msg(36));
  exit_pressed = 1;
}
