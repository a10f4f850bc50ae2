/*
 * Passes each percentage on to the active user interface and remembers it, so that repeated values
 * do not rewrite the text.
 */
#include "run/progress_bar.h"

#include <cstdio>
#include <cstring>

#include "msgfile/message_ids.h"
#include "port/ui_port.h"
#include "run/message_format.h"

// No percentage from 0 to 100 equals 0xFFFF, so the first Update writes the text, even for 0.
OrvelProgressBar::OrvelProgressBar() : last_shown(0xFFFF) {}

void OrvelProgressBar::Update(unsigned short percent) {
  UiPort* ui = ActiveUi();
  if (!ui) return;
  ui->SetProgress(percent);
  char text[260];
  // One byte is held back for the "%" appended below.
  FormatMessageText(text, sizeof text - 1, kMsgPercent, int(percent));
  std::strcat(text, "%");
  if (percent != last_shown) ui->SetText(IDC_PERCENT, text);
  last_shown = percent;
}
