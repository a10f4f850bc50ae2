// Names shared by the resource script and the code. The main window's
// control ids are those of port/ui_port.h (the script states them as
// numbers, since the resource compiler reads no enumerations).
#pragma once

// The password dialog's edit field.
#define IDC_PASSWORD_FIELD 101
// The progress bar's window class.
#define PROGRESS_CLASS_NAME "orvel_progress"
// The main window's class and dialog, and the password dialog.
#define MAIN_CLASS_NAME "S2MAIN"
#define PASSWORD_DIALOG_NAME "GETPASSWORD"
