/*
 * Pumps the active front end; without one it does nothing.
 */
#include "shell/slice.h"

#include "shell/ui_port.h"

void Slice(SLICES) {
  if (UiPort* ui = ActiveUi()) ui->Pump();
}
