#include "run/counters.h"

#include <cstdio>

#include "port/ui_port.h"

void ShowCounter(int control, unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu", value);
  ActiveUi()->SetText(control, text);
}
