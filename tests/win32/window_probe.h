// Looking at and working another process's windows as a user would: find
// its main window, dialogs and message boxes, read control texts and list
// lines, type into fields, press buttons (posted, so that a button that
// opens a modal box does not block the caller), and wait for states.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Polls until done answers true or timeout_ms pass.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000);

// The top-level windows of process pid whose class is class_name.
std::vector<HWND> WindowsOf(DWORD pid, const char* class_name);
// The first dialog (class "#32770") of process pid that is enabled and
// visible and, when control is given, has that control; or null. An
// enabled one is the one on top: a dialog that opens a box is disabled.
HWND FindDialog(DWORD pid, int control = 0);

std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int id);
void SetControlText(HWND dialog, int id, const std::string& text);
bool ControlVisible(HWND dialog, int id);
bool ControlEnabled(HWND dialog, int id);
// Posts a button press (BN_CLICKED) to the dialog.
void Press(HWND dialog, int id);

// List box lines, read through the wide message (Wine hands cross-process
// list texts over in UTF-16).
std::vector<std::string> ListLines(HWND dialog, int id);
// Selects a line as a click would, with the selection-change notification.
void SelectLine(HWND dialog, int id, int index);

// A message box of process pid: its caption, text and buttons.
struct Box {
  HWND window = nullptr;
  std::string caption, text;
};
// Waits for a message box (a dialog with the text control 0xFFFF).
Box WaitForBox(DWORD pid, int timeout_ms = 20000);

// Saves what the screen shows of window as a 24-bit BMP file.
bool SaveWindowPicture(HWND window, const std::string& path);
