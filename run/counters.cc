/*
 * Shows the run's counters and keeps each label in the singular or plural that fits its number.
 * Setting a label records its control and message numbers in a static table, and showing a value
 * looks the control up there. A counter whose label was never set therefore shows only its number.
 */
#include "run/counters.h"

#include <cstdio>

#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "port/ui_port.h"

namespace {

struct CounterLabel {
  int counter = 0;
  int label = 0;
  unsigned plural = 0, singular = 0;
  bool singular_shown = false;
};

CounterLabel labels[2];

bool HasMessage(unsigned number) {
  // GetMessageA takes a 16-bit number, so a larger one is refused and not cut: 65537 would ask for
  // message 1.
  char text[256];
  return pmessages && number <= 0xFFFF &&
         pmessages->GetMessageA(text, static_cast<unsigned short>(number)) > 0;
}

}  // namespace

void SetCounterLabel(int counter, int label, unsigned plural, unsigned singular) {
  CounterLabel& l = labels[counter == IDC_COUNTER1 ? 0 : 1];
  l.counter = counter;
  l.label = label;
  l.plural = plural;
  l.singular = singular;
  // The plural is put up below, so the record must say so, or the next ShowCounter would skip a
  // needed change.
  l.singular_shown = false;
  ActiveUi()->SetText(label, Msg(plural));
}

void SetRunCounterLabels(bool create) {
  if (create) {
    SetCounterLabel(IDC_COUNTER1, IDC_LABEL1, kMsgFilesFingerprinted, kMsgFileFingerprinted);
    SetCounterLabel(IDC_COUNTER2, IDC_LABEL2, kMsgFilesPassedOver, kMsgFilePassedOver);
  } else {
    SetCounterLabel(IDC_COUNTER1, IDC_LABEL1, kMsgFilesUnchanged, kMsgFileUnchanged);
    SetCounterLabel(IDC_COUNTER2, IDC_LABEL2, kMsgFilesChanged, kMsgFileChanged);
  }
}

void ShowCounter(int control, unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu", value);
  UiPort* ui = ActiveUi();
  ui->SetText(control, text);
  for (CounterLabel& l : labels) {
    if (l.counter != control || l.label == 0) continue;
    const bool singular = value == 1 && HasMessage(l.singular);
    // The label is written only when its form changes: 1 to 2 brings back the plural, 2 to 3
    // leaves it alone.
    if (singular != l.singular_shown) ui->SetText(l.label, Msg(singular ? l.singular : l.plural));
    l.singular_shown = singular;
  }
}
