/*
 * Formats printf-style text and shows it in one of two title controls. The line helpers end in the
 * same function, with a window it does not display.
 */
#include "run/text_output.h"

#include <cstdarg>
#include <cstdio>

#include "msgfile/messages.h"
#include "port/ui_port.h"

void VarMessage(OUTPUTLOCATION, OUTPUTWINDOW window, const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  // Longer text is cut to 255 characters and the terminator; a null format gives an empty text.
  std::vsnprintf(text, sizeof text, format ? format : "", ap);
  va_end(ap);
  int control;
  switch (window) {
    case OUTPUT_TITLE1: control = IDC_TITLE1; break;
    case OUTPUT_TITLE2: control = IDC_TITLE2; break;
    default: return;  // the line-output channel is not displayed
  }
  if (UiPort* ui = ActiveUi()) ui->SetText(control, text);
}

void OutputLine(const char* text) { VarMessage(OUTPUT_AT_LINES, OUTPUT_LINES, "%s\n\r", text); }

void OutputLine(unsigned short number) { OutputLine(Msg(number)); }

void Summary(const char* text) { VarMessage(OUTPUT_AT_LINES, OUTPUT_LINES, "%s%s\n\r", "  ", text); }

void Summary(unsigned short number) { Summary(Msg(number)); }
