/*
 * Draws a two-colour percentage bar in windows that otherwise behave as system buttons.
 * ProgressCTRLInit copies the button class and keeps its procedure and extra-byte count;
 * WndProcButton and Position rely on both, so it must run before a control is created. A new
 * position is stored in the window itself and invalidates it, and the next WM_PAINT reads it back.
 * The two brushes are shared by the controls.
 */
#include "shell/win32/progress_control.h"

#include "shell/win32/resource_ids.h"

namespace {

WNDPROC button_proc = nullptr;
int button_extra = 0;  // the button class's own extra bytes; ours follow
HBRUSH done_brush = nullptr;
HBRUSH todo_brush = nullptr;

unsigned Position(HWND window) { return unsigned(GetWindowLongA(window, button_extra)) & 0xFFFF; }

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT r;
  GetClientRect(window, &r);
  int split = ProgressSplit(r.left, r.right, Position(window));
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  // Taken before a brush is selected, because either SelectObject below is skipped when its brush
  // is null.
  HGDIOBJ old_brush = GetCurrentObject(dc, OBJ_BRUSH);
  // Rectangle with the null pen leaves out the right and bottom edges: one
  // more on each side fills exactly the ranges.
  if (done_brush) SelectObject(dc, done_brush);
  Rectangle(dc, r.left, r.top, split + 1, r.bottom + 1);
  if (todo_brush) SelectObject(dc, todo_brush);
  Rectangle(dc, split, r.top, r.right + 1, r.bottom + 1);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  EndPaint(window, &ps);
}

}  // namespace

int ProgressSplit(int left, int right, unsigned percent) {
  // Multiplying before dividing keeps the fraction until the end: 10 to 20 at 33 gives 10 + 330 /
  // 100 = 13.
  return left + int(percent) * (right - left) / 100;
}

ATOM ProgressCTRLInit(HINSTANCE instance) {
  WNDCLASSA wc;
  if (!GetClassInfoA(nullptr, "button", &wc)) return 0;
  button_proc = wc.lpfnWndProc;
  button_extra = wc.cbWndExtra;
  wc.style |= CS_GLOBALCLASS;
  wc.lpfnWndProc = WndProcButton;
  // Room for one LONG, the position, at offset button_extra.
  wc.cbWndExtra += 4;
  wc.hInstance = instance;
  wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = PROGRESS_CLASS_NAME;
  return RegisterClassA(&wc);
}

LRESULT CALLBACK WndProcButton(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: SetWindowLongA(window, button_extra, 0); break;
    case WM_PAINT: Paint(window); return 0;
    case PROGRESS_SET_POS: {
      unsigned pos = unsigned(wparam) & 0xFFFF;
      if (pos != Position(window)) {
        SetWindowLongA(window, button_extra, LONG(pos));
        // No background erase is needed, since Paint covers the whole client area; skipping it
        // avoids a black flash.
        InvalidateRect(window, nullptr, FALSE);
      }
      break;
    }
    default: break;
  }
  return CallWindowProcA(button_proc, window, message, wparam, lparam);
}

void ProgressBrushesCreate() {
  // Frees an earlier pair first, so a repeated call leaks nothing.
  ProgressBrushesDelete();
  done_brush = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
  todo_brush = CreateSolidBrush(GetSysColor(COLOR_INACTIVECAPTION));
}

void ProgressBrushesDelete() {
  if (done_brush) DeleteObject(done_brush);
  if (todo_brush) DeleteObject(todo_brush);
  done_brush = todo_brush = nullptr;
}
