// WSENTR32.EXE: the window program. Sets up the platform, refuses a second
// instance, creates and shows the main window, runs the whole job through
// SubSentrine before the message loop, then keeps the window for the user
// until it is closed; the exit code is the quit request's.
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/command_line.h"
#include "config/run_settings.h"
#include "platform/disk.h"
#include "port/ui_port.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "shell/win32/dialog_layer.h"
#include "shell/win32/main_window.h"
#include "shell/win32/progress_control.h"
#include "shell/win32/resource_ids.h"
#include "shell/win32/show_switches.h"
#include "shell/win32/win32_ui.h"

namespace {

// The Windows 95 kind has no 3-D control library to set up.
bool Uses3dLibrary() { return WinType != WIN32_TYPE_WIN95; }

std::string Lowered(const char* text) {
  std::string s(text ? text : "");
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

// Another window of the class is running: it comes to the front.
bool RaiseFirstInstance() {
  HWND first = FindWindowA(MAIN_CLASS_NAME, nullptr);
  if (!first) return false;
  BringWindowToTop(first);
  SetFocus(first);
  SetForegroundWindow(first);
  return true;
}

// For whoever started the program, when there is no window to tell it in:
// standard error, when it leads anywhere.
void TellOnStandardError(const char* text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (err && err != INVALID_HANDLE_VALUE) WriteFile(err, text, DWORD(std::strlen(text)), &written, nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  WinType = GetWin32Type(nullptr, 0);
  if (Uses3dLibrary()) {
    Ctl3dRegister(instance);
    Ctl3dAutoSubclass(instance);
  }
  ProgressCTRLInit(instance);
  hinst = instance;

  // The switch tests ignore case; the switch parser reads the command line
  // as given, so file names keep their case.
  SetProcessCommandLine(GetCommandLineA());
  ShowSwitches s = ReadShowSwitches(Lowered(command_line).c_str(), show);
  lfs_mode = s.lfs;
  nCmdShow2 = s.result_show;
  show_maximized = s.result_show == SW_SHOWMAXIMIZED;
  program_name = "WSENTR32";

  if (previous) return 0;
  RegisterMainClass(instance);
  if (RaiseFirstInstance()) return 0;

  Win32Ui ui(instance, nCmdShow2);
  // The window keeps the handler, not the port: both are bases of ui, at
  // different addresses.
  MainWindowHandler* handler = &ui;
  hwnd = CustomCreateDialogParamA(instance, MAIN_CLASS_NAME, nullptr, MainWndProc,
                                  reinterpret_cast<LPARAM>(handler));
  if (!hwnd) {
    // No window can be made (no display, say): the run cannot take place,
    // and a script that started the program must not take it for done.
    TellOnStandardError(
        "WSENTR32: the main window cannot be made (is there a display?); the run does not take place.\r\n");
    return 1;
  }
  GraySystemMenu(hwnd, true, false);
  if (s.no_cancel) {
    EnableWindow(GetDlgItem(hwnd, IDC_CANCEL), FALSE);
    ShowWindow(GetDlgItem(hwnd, IDC_CANCEL), SW_HIDE);
    EnableMenuItem(GetSystemMenu(hwnd, FALSE), 6, MF_BYPOSITION | MF_GRAYED);
  }
  CenterWindow(hwnd);
  ShowWindow(hwnd, s.start_show);
  UpdateWindow(hwnd);
  UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS);

  SetActiveUi(&ui);
  GetSelfPath(__argv && __argc > 0 ? __argv[0] : "WSENTR32.EXE");

  ui.BeginRun();
  unsigned char result = SubSentrine();
  if (result != 0) {
    ui.Quit(1);
  } else if (s.start_show == SW_HIDE && subfunction == 0 && IsWindow(hwnd)) {
    // A hidden window's Close cannot be pressed: a finished create run
    // presses it itself and ends with the code Close gives.
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_CANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_CANCEL)));
  } else if (lfs_mode) {
    if (files_changed == 1) {
      CenterWindow(hwnd);
      ShowWindow(hwnd, s.start_show);
      UpdateWindow(hwnd);
    } else if (files_changed == 0) {
      ui.Quit(0);
    }
  }
  SetErrorMode(previous_mode);
  if (IsWindow(hwnd)) GraySystemMenu(hwnd, false, true);
  ui.EndRun();

  int code = ui.RunLoop();
  if (Uses3dLibrary()) Ctl3dUnregister(instance);
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  SetActiveUi(nullptr);
  return code;
}
