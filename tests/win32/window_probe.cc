/*
 * Drives and inspects another process's dialogs from outside, through window messages. Windows are
 * found by process id and class, then their controls are addressed by id to read text and state,
 * press buttons or pick list lines. Waiting is done by polling: a condition is retried until it
 * holds or time runs out. A window can also be saved as a bitmap file.
 */
#include "tests/win32/window_probe.h"

#include <cstdio>

namespace {

const int kBoxTextId = 0xFFFF;

struct Search {
  DWORD pid;
  const char* class_name;
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM param) {
  Search* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != s->pid) return TRUE;
  char name[64] = {0};
  GetClassNameA(window, name, sizeof name);
  if (!s->class_name || lstrcmpiA(name, s->class_name) == 0) s->found.push_back(window);
  return TRUE;
}

std::string Narrow(const std::wstring& w) {
  // A zero length is an error for WideCharToMultiByte, so empty input returns early.
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps. The condition
    // is tested first, so it runs at least once even with a timeout of 0.
    if (int(GetTickCount() - start) > timeout_ms) return false;
    Sleep(30);
  }
}

std::vector<HWND> WindowsOf(DWORD pid, const char* class_name) {
  Search s{pid, class_name, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND FindDialog(DWORD pid, int control) {
  for (HWND w : WindowsOf(pid, "#32770")) {
    // A dialog that has a modal box open is normally disabled, so this skips the owner and finds
    // the box. A control of 0 accepts any dialog.
    if (!IsWindowVisible(w) || !IsWindowEnabled(w)) continue;
    if (control && !GetDlgItem(w, control)) continue;
    return w;
  }
  return nullptr;
}

std::string WindowText(HWND window) {
  wchar_t buf[2048] = {0};
  DWORD_PTR got = 0;
  // The size counts the terminator, so at most 2047 characters come back. A hung window yields "".
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000,
                           &got))
    return "";
  return Narrow(buf);
}

std::string ControlText(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? WindowText(c) : "";
}

void SetControlText(HWND dialog, int id, const std::string& text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool ControlVisible(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  // Tests the control's own style bit; IsWindowVisible would also need its parents to be visible.
  return c && (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE);
}

bool ControlEnabled(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c && IsWindowEnabled(c);
}

void Press(HWND dialog, int id) {
  // Posted, not sent, so the call returns even if the handler opens a modal box.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::vector<std::string> ListLines(HWND dialog, int id) {
  std::vector<std::string> lines;
  HWND list = GetDlgItem(dialog, id);
  if (!list) return lines;
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    LRESULT len = SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0);
    // LB_GETTEXT also writes a terminator: a 5-character line needs 6, then is cut back to 5. A
    // failed read stays as an empty line, keeping indexes aligned.
    std::wstring w(size_t(len > 0 ? len : 0) + 1, L'\0');
    LRESULT got = SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&w[0]));
    w.resize(got > 0 ? size_t(got) : 0);
    lines.push_back(Narrow(w));
  }
  return lines;
}

void SelectLine(HWND dialog, int id, int index) {
  HWND list = GetDlgItem(dialog, id);
  SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE itself, so the dialog is notified here.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

Box WaitForBox(DWORD pid, int timeout_ms) {
  Box box;
  WaitUntil(
      [&] {
        box.window = FindDialog(pid, kBoxTextId);
        return box.window != nullptr;
      },
      timeout_ms);
  if (box.window) {
    box.caption = WindowText(box.window);
    box.text = ControlText(box.window, kBoxTextId);
  }
  return box;
}

bool SaveWindowPicture(HWND window, const std::string& path) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A positive height stores rows bottom-up, as the file expects, so the bits are written
  // unchanged.
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BOOL copied = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may batch drawing; flush before reading the bits directly.
  GdiFlush();
  // Rows are padded to 4 bytes: width 5 gives 15, rounded to 16.
  int stride = (w * 3 + 3) & ~3;
  bool ok = false;
  if (copied && bits) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      BITMAPFILEHEADER fh = {};
      fh.bfType = 0x4D42;
      fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
      fh.bfSize = fh.bfOffBits + DWORD(stride * h);
      ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
           std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
           std::fwrite(bits, size_t(stride) * size_t(h), 1, f) == 1;
      // fclose comes first so it runs even after a failed write, and its own failure counts.
      ok = std::fclose(f) == 0 && ok;
    }
  }
  // The bitmap must be deselected before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}
