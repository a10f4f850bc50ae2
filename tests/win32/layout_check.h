// The layout tables of the two dialogs, and a check of a running dialog's
// controls against them: every control's rectangle, turned back into dialog
// units with the dialog font's base units, must match its row.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ControlRow {
  int id;
  int x, y, cx, cy;  // dialog units
};

// The main window "S2MAIN" and the password dialog "GETPASSWORD".
const std::vector<ControlRow>& MainWindowRows();
const std::vector<ControlRow>& PasswordDialogRows();

// The dialog's base units (from its font, as the dialog manager makes them).
struct BaseUnits {
  int x, y;
};
BaseUnits DialogBaseUnits(const char* face, int points);
// The width in pixels of text in the dialog font.
int TextWidth(const char* face, int points, const std::string& text);

// Compares each row with the control's rectangle in the dialog's client
// area; a mismatch of more than one pixel is a failure. Adds one line per
// failure to failures; answers whether all matched.
bool CheckLayout(HWND dialog, const std::vector<ControlRow>& rows, BaseUnits units,
                 std::vector<std::string>* failures);
