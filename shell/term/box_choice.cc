/*
 * Maps a message box style to its key hint, to the answer a key gives and to the answer used when
 * nobody chooses. The low four bits of the style select the buttons, and a style with neither
 * Cancel nor Yes/No counts as a plain OK box.
 */
#include "shell/term/box_choice.h"

#include <cctype>

#include "port/ui_port.h"

namespace {

int Buttons(int style) { return style & 0xF; }

bool HasCancel(int style) { return Buttons(style) == UI_MB_OKCANCEL || Buttons(style) == UI_MB_YESNOCANCEL; }
bool HasYesNo(int style) { return Buttons(style) == UI_MB_YESNO || Buttons(style) == UI_MB_YESNOCANCEL; }

}  // namespace

std::string BoxKeyHint(int style) {
  if (HasYesNo(style)) return HasCancel(style) ? "[Y] Yes  [N] No  [Esc] Cancel" : "[Y] Yes  [N] No";
  return HasCancel(style) ? "[Enter] OK  [Esc] Cancel" : "[Enter] OK";
}

int BoxAnswerForKey(int style, const Key& key) {
  if (key.kind == KEY_ESC) return BoxQuietAnswer(style);
  if (HasYesNo(style)) {
    // Enter ends here with 0, so it cannot answer a Yes/No question.
    if (key.kind != KEY_CHAR) return 0;
    int c = std::tolower(key.ch);
    if (c == 'y') return UI_IDYES;
    if (c == 'n') return UI_IDNO;
    if (c == 'c' && HasCancel(style)) return UI_IDCANCEL;
    return 0;
  }
  if (key.kind == KEY_ENTER) return UI_IDOK;
  if (key.kind != KEY_CHAR) return 0;
  int c = std::tolower(key.ch);
  if (c == 'o') return UI_IDOK;
  if (c == 'c' && HasCancel(style)) return UI_IDCANCEL;
  return 0;
}

int BoxQuietAnswer(int style) {
  // Cancel is tested first because a Yes/No/Cancel box passes both tests and must give Cancel, not
  // No.
  if (HasCancel(style)) return UI_IDCANCEL;
  if (HasYesNo(style)) return UI_IDNO;
  return UI_IDOK;
}

const char* AnswerName(int answer) {
  switch (answer) {
    case UI_IDOK: return "OK";
    case UI_IDCANCEL: return "Cancel";
    case UI_IDYES: return "Yes";
    case UI_IDNO: return "No";
    default: return "?";
  }
}
