/*
 * Turns layout tables in dialog units into expected pixel rectangles and compares a live dialog's
 * controls with them. The base units come from measuring the dialog's font on the screen, so the
 * face and size passed in must be those the dialog uses. CheckLayout then scales each row by these
 * units and reports differences as text.
 */
#include "tests/win32/layout_check.h"

#include <cstdio>
#include <cstdlib>

const std::vector<ControlRow>& MainWindowRows() {
  static const std::vector<ControlRow> rows = {
      {100, 6, 8, 163, 8},    {101, 6, 19, 163, 8},   {104, 6, 62, 22, 10},    {102, 67, 105, 50, 13},
      {110, 5, 105, 50, 12},  {106, 62, 105, 50, 12}, {111, 119, 105, 50, 12}, {107, 2, 90, 170, 12},
      {113, 30, 51, 139, 10}, {103, 6, 51, 22, 10},   {114, 30, 62, 139, 10},  {105, 2, 34, 170, 9},
      {150, 2, 5, 170, 95},   {108, 2, 3, 170, 28},   {109, 2, 45, 169, 30},   {115, 5, 77, 163, 8},
  };
  return rows;
}

// Ids 1 and 2 are IDOK and IDCANCEL. Id 101 is in the main table too, so rows are only meaningful
// with their own dialog.
const std::vector<ControlRow>& PasswordDialogRows() {
  static const std::vector<ControlRow> rows = {
      {101, 9, 9, 108, 12},
      {1, 8, 31, 50, 14},
      {2, 67, 31, 50, 14},
  };
  return rows;
}

namespace {

// The negative height asks for character height without internal leading: 8 points at 96 dpi gives
// -11. The caller must delete the font.
HFONT DialogFont(HDC dc, const char* face, int points) {
  int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

}  // namespace

int TextWidth(const char* face, int points, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HFONT font = DialogFont(dc, face, points);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
  // GDI does not delete a font still selected into a device context, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

BaseUnits DialogBaseUnits(const char* face, int points) {
  HDC dc = GetDC(nullptr);
  HFONT font = DialogFont(dc, face, points);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SIZE size;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32A(dc, kLetters, 52, &size);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  // Rounds the average letter width to the nearest pixel: a total of 291 gives 291 / 26 = 11, then
  // 12 / 2 = 6, where 291 / 52 would give 5.
  return BaseUnits{(size.cx / 26 + 1) / 2, tm.tmHeight};
}

// Appends to failures without clearing it, so one list can collect several dialogs.
bool CheckLayout(HWND dialog, const std::vector<ControlRow>& rows, BaseUnits u,
                 std::vector<std::string>* failures) {
  bool all = true;
  for (const ControlRow& row : rows) {
    HWND c = GetDlgItem(dialog, row.id);
    char line[200];
    if (!c) {
      std::snprintf(line, sizeof line, "control %d: missing", row.id);
      failures->push_back(line);
      all = false;
      continue;
    }
    RECT r;
    GetWindowRect(c, &r);
    // Treats the RECT as two points, moving both corners from screen to client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    // With base units 6x13, the row 6, 8, 163, 8 becomes 9, 13, 245, 13; MulDiv rounds 244.5 up.
    int want[4] = {MulDiv(row.x, u.x, 4), MulDiv(row.y, u.y, 8), MulDiv(row.cx, u.x, 4),
                   MulDiv(row.cy, u.y, 8)};
    int got[4] = {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
    for (int i = 0; i < 4; ++i) {
      if (std::abs(want[i] - got[i]) > 1) {
        std::snprintf(line, sizeof line,
                      "control %d: at %ld,%ld size %ldx%ld px, the table says %d,%d %dx%d px", row.id, r.left,
                      r.top, r.right - r.left, r.bottom - r.top, want[0], want[1], want[2], want[3]);
        failures->push_back(line);
        all = false;
        // One line already shows all four values, so a control is reported once.
        break;
      }
    }
  }
  return all;
}
