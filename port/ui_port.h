// The user-interface port: everything the run driver, the result list and the
// configuration readers ask of the front end. The Win32 program implements it
// with real windows, the terminal program in a terminal, tests with a
// recording fake that answers message boxes from a script.
#pragma once

#include "port/control_ids.h"

// Controls of the main window, by id.
enum UiControl {
  IDC_TITLE1 = ID_TITLE1,
  IDC_TITLE2 = ID_TITLE2,
  IDC_CANCEL = ID_CANCEL,  // Cancel during the run, Close after a create run
  IDC_COUNTER1 = ID_COUNTER1,
  IDC_COUNTER2 = ID_COUNTER2,
  IDC_CURRENT = ID_CURRENT,  // current item, or the end text of a create run
  IDC_REPAIR = ID_REPAIR,
  IDC_PROGRESS = ID_PROGRESS,
  IDC_FRAME_TITLES = ID_FRAME_TITLES,
  IDC_FRAME_COUNTERS = ID_FRAME_COUNTERS,
  IDC_EXIT = ID_EXIT,
  IDC_UPDATE = ID_UPDATE,
  IDC_LABEL1 = ID_LABEL1,
  IDC_LABEL2 = ID_LABEL2,
  IDC_PERCENT = ID_PERCENT,
  IDC_RESULTS = ID_RESULTS,
};

// Message-box buttons and icons (the Win32 values, so the Win32 front end
// passes them on unchanged).
enum UiButtons { UI_MB_OK = 0x0, UI_MB_OKCANCEL = 0x1, UI_MB_YESNOCANCEL = 0x3, UI_MB_YESNO = 0x4 };
enum UiIcon {
  UI_ICON_NONE = 0x0,
  UI_ICON_ERROR = 0x10,
  UI_ICON_QUESTION = 0x20,
  UI_ICON_EXCLAMATION = 0x30,
  UI_ICON_INFORMATION = 0x40,
};
// Answers of a message box.
enum UiAnswer { UI_IDOK = 1, UI_IDCANCEL = 2, UI_IDYES = 6, UI_IDNO = 7 };

class UiPort {
 public:
  virtual ~UiPort() {}

  // A message box. owned: owned by the main window (else without owner).
  // style: UiButtons | UiIcon. Answers a UiAnswer.
  virtual int ShowMessageBox(bool owned, const char* text, const char* caption, int style) = 0;

  // The main window's controls.
  virtual void SetText(int control, const char* text) = 0;
  virtual void ShowControl(int control, bool shown) = 0;
  virtual void EnableControl(int control, bool enabled) = 0;
  // Position of the progress bar, 0 to 100 (the percentage text is set
  // separately through SetText(IDC_PERCENT)).
  virtual void SetProgress(unsigned short percent) = 0;

  // The result list (control 150), in insertion order.
  virtual int ListAdd(const char* text) = 0;  // answers the new line's index
  virtual void ListDelete(int index) = 0;
  virtual int ListSelection() = 0;  // -1 when no line is selected
  // Copies line index into out (size bytes, always terminated); 0 if none.
  virtual int ListText(int index, char* out, int size) = 0;

  // Switches the window to result mode: list shown, progress bar gone,
  // resizable. show_maximized follows "/show=max".
  virtual void EnterResultMode(bool show_maximized) = 0;

  // Handles input that is already waiting (button presses, close requests)
  // and returns at once; never waits.
  virtual void Pump() = 0;
  // A close request for the main window, handled like the user's.
  virtual void PostClose() = 0;
  // Closes the main window at once.
  virtual void CloseNow() = 0;
  // Ends the message loop with an exit code once the run has returned.
  virtual void Quit(int code) = 0;
  virtual void Beep() = 0;

  // The password prompt: one attempt. Copies what was typed (at most
  // size - 1 characters) into out and answers 1, or 0 when cancelled.
  virtual int AskPassword(const char* caption, const char* cancel_text, char* out, int size) = 0;
  // Whether a new password (a create run's) is typed a second time to catch
  // a typing error that would lock the databases.
  virtual bool ConfirmsNewPassword() { return false; }

  // The system event log: one entry.
  virtual void LogEvent(unsigned long id, const char* text) = 0;

  // The default printer, one document at a time. PrintOpen starts a document
  // of that name and its first page; answers 1, or 0 when there is no
  // printer or it refuses the document (lines printed then go nowhere, and
  // PrintClose is still called). PrintLine puts the next line on the page;
  // after 59 lines the page is ended and a new one started. PrintClose ends
  // the page and the document.
  virtual int PrintOpen(const char* document) = 0;
  virtual void PrintLine(const char* text) = 0;
  virtual void PrintClose() = 0;
};

// The front end in use; null until one is installed (then message boxes are
// answered as cancelled and nothing is shown).
UiPort* ActiveUi();
void SetActiveUi(UiPort* ui);
