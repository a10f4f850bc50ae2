/*
 * Holds one plain pointer for all callers; replacing it deletes nothing.
 */
#include "port/ui_port.h"

namespace {
UiPort* active_ui = nullptr;
}

UiPort* ActiveUi() { return active_ui; }
void SetActiveUi(UiPort* ui) { active_ui = ui; }
