/*
 * Passes control to the installed front end's Pump, if any.
 */
#include "port/slice.h"

#include "port/ui_port.h"

void Slice(SLICES) {
  if (UiPort* ui = ActiveUi()) ui->Pump();
}
