// The user-interface port: everything the run driver, the result list and the
// configuration readers ask of the front end. The Win32 program implements it
// with real windows, the terminal program in a terminal, tests with a
// recording fake that answers message boxes from a script.
#pragma once

// Controls of the main window, by id.
enum UiControl {
  IDC_TITLE1 = 100,
  IDC_TITLE2 = 101,
  IDC_CANCEL = 102,    // Cancel during the run, Close after a create run
  IDC_COUNTER1 = 103,
  IDC_COUNTER2 = 104,
  IDC_CURRENT = 105,   // current item, or the end text of a create run
  IDC_REPAIR = 106,
  IDC_PROGRESS = 107,
  IDC_FRAME_TITLES = 108,
  IDC_FRAME_COUNTERS = 109,
  IDC_EXIT = 110,
  IDC_UPDATE = 111,
  IDC_LABEL1 = 113,
  IDC_LABEL2 = 114,
  IDC_PERCENT = 115,
  IDC_RESULTS = 150,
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
  virtual int MessageBox(bool owned, const char* text, const char* caption, int style) = 0;
};

// The front end in use; null until one is installed (then message boxes are
// answered as cancelled and nothing is shown).
UiPort* ActiveUi();
void SetActiveUi(UiPort* ui);
