// The main window "S2MAIN": a modeless dialog of its own window class, its
// dialog procedure and the handlers it routes messages to.
#pragma once

#include <windows.h>

// The main window and the program instance.
extern HWND hwnd;
extern HINSTANCE hinst;
// The show state of the result window of a verify run.
extern int nCmdShow2;

// What the window's handlers hand on: the object given to the dialog's
// creation, kept with the window from WM_INITDIALOG on.
class MainWindowHandler {
 public:
  virtual ~MainWindowHandler() = default;
  // The dialog exists (called at WM_INITDIALOG, before it is shown).
  virtual void Attach(HWND window) = 0;
  virtual void Command(int id, int code) = 0;
  virtual void CloseConfirmed() = 0;
};

// Smallest size the window can be dragged to, in pixels.
const int MIN_TRACK_WIDTH = 350;
const int MIN_TRACK_HEIGHT = 250;

// Registers the window class "S2MAIN"; 0 on failure.
ATOM RegisterMainClass(HINSTANCE instance);

// The dialog procedure; the creation parameter is the window's
// MainWindowHandler (or null: then a close destroys the window at once).
INT_PTR CALLBACK MainWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Centres window on the desktop (size and stacking order unchanged).
void CenterWindow(HWND window);

void S2_OnSize(HWND window, int width, int height);
void S2_OnGetMinMaxInfo(HWND window, MINMAXINFO* info);
void S2_OnDestroy(HWND window);
void S2_OnClose(HWND window);
void S2_OnCommand(HWND window, int id, HWND control, int code);

// Grays (or enables again) the system-menu items at positions 2 and 4
// (size, maximize), and 6 (close) when with_close.
void GraySystemMenu(HWND window, bool gray, bool with_close);
