// Names shared by the resource script and the code; the main window's
// control ids come from the list the user-interface port names them by.
#pragma once

#include "port/control_ids.h"

// The password dialog's edit field.
#define IDC_PASSWORD_FIELD 101
// The progress bar's window class.
#define PROGRESS_CLASS_NAME "orvel_progress"
// The main window's class and dialog, and the password dialog.
#define MAIN_CLASS_NAME "S2MAIN"
#define PASSWORD_DIALOG_NAME "GETPASSWORD"
