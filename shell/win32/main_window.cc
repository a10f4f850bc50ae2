#include "shell/win32/main_window.h"

#include "platform/disk.h"
#include "port/ui_port.h"
#include "run/run_state.h"
#include "run/window_commands.h"
#include "shell/win32/dialog_layer.h"
#include "shell/win32/resource_ids.h"

HWND hwnd = nullptr;
HINSTANCE hinst = nullptr;
int nCmdShow2 = SW_SHOWNORMAL;

namespace {

// The dialog manager's share of the window's extra bytes.
const int kDialogExtraBytes = 30;
// Ctl3dSubclassDlgEx: every kind of control.
const DWORD kAllControlKinds = 0xFFFF;

// The smallest client size the controls are laid out for.
const int kMinClientWidth = 174;
const int kMinClientHeight = 119;

MainWindowHandler* HandlerOf(HWND window) {
  return reinterpret_cast<MainWindowHandler*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

RECT ClientRectOf(HWND window, HWND parent) {
  RECT r;
  GetWindowRect(window, &r);
  // The RECT is converted as two points, its top left and bottom right corners, from screen to
  // parent coordinates.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

ATOM RegisterMainClass(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefDlgProcA;
  // DefDlgProcA keeps its own data in these bytes, so a class that uses it must reserve them.
  wc.cbWndExtra = kDialogExtraBytes;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAIN_CLASS_NAME);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = MAIN_CLASS_NAME;
  return RegisterClassA(&wc);
}

INT_PTR CALLBACK MainWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY: S2_OnDestroy(window); break;
    case WM_SIZE: S2_OnSize(window, short(LOWORD(lparam)), short(HIWORD(lparam))); break;
    case WM_CLOSE: S2_OnClose(window); break;
    case WM_GETMINMAXINFO: S2_OnGetMinMaxInfo(window, reinterpret_cast<MINMAXINFO*>(lparam)); break;
    case WM_INITDIALOG:
      SetWindowLongPtrA(window, GWLP_USERDATA, lparam);
      if (MainWindowHandler* handler = HandlerOf(window)) handler->Attach(window);
      if (WinType != WIN32_TYPE_WIN95) Ctl3dSubclassDlgEx(window, kAllControlKinds);
      break;
    case WM_COMMAND:
      S2_OnCommand(window, LOWORD(wparam), reinterpret_cast<HWND>(lparam), HIWORD(wparam));
      break;
    default: break;
  }
  return 0;
}

void CenterWindow(HWND window) {
  HWND desktop = GetDesktopWindow();
  if (!desktop) return;
  RECT d, w;
  GetWindowRect(desktop, &d);
  GetWindowRect(window, &w);
  // Half of what the desktop has left beside the window: 1920 wide with a window of 400 gives x =
  // 760.
  int x = (d.right + w.left - w.right) / 2;
  int y = (d.bottom + w.top - w.bottom) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void S2_OnSize(HWND window, int width, int height) {
  // A minimized window reports 0 by 0; the floor keeps the sizes computed below positive.
  if (width < kMinClientWidth) width = kMinClientWidth;
  if (height < kMinClientHeight) height = kMinClientHeight;
  if (HWND list = GetDlgItem(window, IDC_RESULTS)) {
    RECT r = ClientRectOf(list, window);
    MoveWindow(list, r.left, r.top, width - 6, height - 35, TRUE);
  }
  HWND exit = GetDlgItem(window, IDC_EXIT);
  HWND repair = GetDlgItem(window, IDC_REPAIR);
  HWND update = GetDlgItem(window, IDC_UPDATE);
  if (exit && repair && update) {
    RECT c;
    GetClientRect(exit, &c);
    int w = c.right - c.left;
    int h = c.bottom - c.top;
    int y = height - 25;
    // The three buttons are centred as a row with gaps of 5, all as wide as Exit. With width 400
    // and w = 75, Repair starts at 162, Exit at 82 and Update at 242.
    MoveWindow(exit, (width - w) / 2 - w - 5, y, w, h, TRUE);
    MoveWindow(repair, (width - w) / 2, y, w, h, TRUE);
    MoveWindow(update, (width - w) / 2 + w + 5, y, w, h, TRUE);
  }
  DefWindowProcA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

void S2_OnGetMinMaxInfo(HWND, MINMAXINFO* info) {
  // Only raises the system's value, so a larger minimum stays. These limits cover the whole window
  // with its frame, unlike the client minimum in S2_OnSize.
  if (info->ptMinTrackSize.x < MIN_TRACK_WIDTH) info->ptMinTrackSize.x = MIN_TRACK_WIDTH;
  if (info->ptMinTrackSize.y < MIN_TRACK_HEIGHT) info->ptMinTrackSize.y = MIN_TRACK_HEIGHT;
}

void S2_OnDestroy(HWND window) {
  if (window == hwnd) ::S2_OnDestroy();
}

void S2_OnClose(HWND window) {
  if (!::S2_OnClose()) return;
  if (MainWindowHandler* handler = HandlerOf(window))
    handler->CloseConfirmed();
  else
    DestroyWindow(window);
}

void S2_OnCommand(HWND window, int id, HWND, int code) {
  switch (id) {
    case IDC_CANCEL:
    case IDC_EXIT:
    case IDC_REPAIR:
    case IDC_UPDATE:
    case IDC_RESULTS:
      if (MainWindowHandler* handler = HandlerOf(window)) handler->Command(id, code);
      break;
    default: DefWindowProcA(window, WM_COMMAND, MAKEWPARAM(id, code), 0); break;
  }
}

void GraySystemMenu(HWND window, bool gray, bool with_close) {
  HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu) return;
  // Positions count from 0 and include separators, so adding or removing system-menu items would
  // shift which ones are changed.
  UINT state = MF_BYPOSITION | (gray ? MF_GRAYED : MF_ENABLED);
  EnableMenuItem(menu, 2, state);
  EnableMenuItem(menu, 4, state);
  if (with_close) EnableMenuItem(menu, 6, state);
}
