#include "shell/win32/win32_ui.h"

#include <cstring>
#include <string>

#include "run/window_commands.h"
#include "shell/win32/event_log.h"
#include "shell/win32/main_window.h"
#include "shell/win32/password_dialog.h"
#include "shell/win32/progress_control.h"

Win32Ui::Win32Ui(HINSTANCE instance, int result_show) : instance_(instance), result_show_(result_show) {}

Win32Ui::~Win32Ui() {
  delete printer_;
  ProgressBrushesDelete();
}

void Win32Ui::BeginRun() { running_ = true; }

void Win32Ui::EndRun() {
  running_ = false;
  DestroyWhenIdle();
  if (quit_requested_) PostQuitMessage(quit_code_);
}

int Win32Ui::RunLoop() {
  MSG m;
  while (!quit_requested_ && GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (window_ && IsWindow(window_) && IsDialogMessageA(window_, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return quit_code_;
}

void Win32Ui::Command(int id, int code) {
  // A question or a list operation is going and pumps messages: a press that
  // arrives meanwhile waits for it to end instead of starting a second one.
  pending_.push_back(PendingCommand{id, code});
  RunPending();
}

void Win32Ui::RunPending() {
  if (depth_ > 0) return;
  while (!pending_.empty() && IsWindow(window_)) {
    PendingCommand c = pending_.front();
    pending_.pop_front();
    ++depth_;
    ::S2_OnCommand(c.id, c.code);
    --depth_;
  }
  pending_.clear();
  DestroyWhenIdle();
}

void Win32Ui::CloseConfirmed() {
  close_confirmed_ = true;
  DestroyWhenIdle();
}

void Win32Ui::DestroyWhenIdle() {
  if (close_confirmed_ && !running_ && depth_ == 0 && IsWindow(window_)) DestroyWindow(window_);
}

int Win32Ui::ShowMessageBox(bool owned, const char* text, const char* caption, int style) {
  UINT type = UINT(style);
  // A box without owner still keeps the user from the main window.
  if (!owned) type |= MB_TASKMODAL;
  ++depth_;
  int answer = MessageBoxA(owned && IsWindow(window_) ? window_ : nullptr, text, caption, type);
  --depth_;
  RunPending();
  return answer;
}

void Win32Ui::SetText(int control, const char* text) { SetDlgItemTextA(window_, control, text ? text : ""); }

void Win32Ui::ShowControl(int control, bool shown) {
  ShowWindow(Control(control), shown ? SW_SHOW : SW_HIDE);
}

void Win32Ui::EnableControl(int control, bool enabled) { EnableWindow(Control(control), enabled); }

void Win32Ui::SetProgress(unsigned short percent) {
  // The brushes come with the first position and stay while the window
  // does, so the bar of a finished create run still shows how far it got.
  if (!brushes_) {
    ProgressBrushesCreate();
    brushes_ = true;
    InvalidateRect(Control(IDC_PROGRESS), nullptr, FALSE);
  }
  SendDlgItemMessageA(window_, IDC_PROGRESS, PROGRESS_SET_POS, percent, 0);
}

int Win32Ui::ListAdd(const char* text) {
  HWND list = Control(IDC_RESULTS);
  // The horizontal scroll bar reaches the end of the longest line, so long
  // paths can be read whole.
  if (HDC dc = GetDC(list)) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0)));
    SIZE size;
    if (GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size) && size.cx + 8 > list_extent_) {
      list_extent_ = size.cx + 8;
      SendMessageA(list, LB_SETHORIZONTALEXTENT, WPARAM(list_extent_), 0);
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
  }
  return int(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

void Win32Ui::ListDelete(int index) {
  SendDlgItemMessageA(window_, IDC_RESULTS, LB_DELETESTRING, WPARAM(index), 0);
}

int Win32Ui::ListSelection() {
  LRESULT sel = SendDlgItemMessageA(window_, IDC_RESULTS, LB_GETCURSEL, 0, 0);
  return sel == LB_ERR ? -1 : int(sel);
}

int Win32Ui::ListText(int index, char* out, int size) {
  if (size <= 0) return 0;
  out[0] = 0;
  LRESULT n = SendDlgItemMessageA(window_, IDC_RESULTS, LB_GETTEXTLEN, WPARAM(index), 0);
  if (n == LB_ERR) return 0;
  std::string line(size_t(n) + 1, '\0');
  if (SendDlgItemMessageA(window_, IDC_RESULTS, LB_GETTEXT, WPARAM(index),
                          reinterpret_cast<LPARAM>(&line[0])) == LB_ERR)
    return 0;
  std::strncpy(out, line.c_str(), size_t(size) - 1);
  out[size - 1] = 0;
  return 1;
}

void Win32Ui::EnterResultMode(bool) {
  // "/show=max" is already in the result show state.
  LONG style = GetWindowLongA(window_, GWL_STYLE);
  SetWindowLongA(window_, GWL_STYLE, style | WS_THICKFRAME | WS_MAXIMIZEBOX);
  SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  ShowWindow(window_, result_show_);
  DestroyWindow(Control(IDC_PROGRESS));
  // The list and the buttons follow the client as it is now: a window that
  // had its final size before (maximized while it was still being shown)
  // gets no further size change to lay them out by.
  RECT client;
  if (GetClientRect(window_, &client)) S2_OnSize(window_, client.right, client.bottom);
}

void Win32Ui::Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Quit requests are kept by Quit; one that reaches the queue now ends
    // the loop once the run has returned.
    if (m.message == WM_QUIT) {
      Quit(int(m.wParam));
      break;
    }
    if (IsWindow(window_) && IsDialogMessageA(window_, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void Win32Ui::PostClose() {
  if (IsWindow(window_)) PostMessageA(window_, WM_CLOSE, 0, 0);
}

void Win32Ui::CloseNow() {
  if (IsWindow(window_)) DestroyWindow(window_);
}

void Win32Ui::Quit(int code) {
  // The first request decides the exit code; the window's own quit when it
  // is destroyed afterwards does not replace it.
  if (quit_requested_) return;
  quit_requested_ = true;
  quit_code_ = code;
  // During the run the queue is pumped by the run itself: the loop sees the
  // request when it starts.
  if (!running_) PostQuitMessage(code);
}

void Win32Ui::Beep() { MessageBeep(UINT(-1)); }

int Win32Ui::AskPassword(const char* caption, const char* cancel_text, char* out, int size) {
  PasswordRequest request = {caption, cancel_text, out, size};
  ++depth_;
  int ok = RunPasswordDialog(instance_, window_, request);
  --depth_;
  RunPending();
  return ok;
}

void Win32Ui::LogEvent(unsigned long id, const char* text) { ::LogEvent(DWORD(id), text ? text : ""); }

int Win32Ui::PrintOpen(const char*) {
  delete printer_;
  printer_ = new Printer();
  return printer_->ok;
}

void Win32Ui::PrintLine(const char* text) {
  if (printer_) printer_->PrintText(text ? text : "");
}

void Win32Ui::PrintClose() {
  delete printer_;
  printer_ = nullptr;
}
