// The password dialog "GETPASSWORD": a masked field with OK and Cancel; OK
// with fewer than 8 characters shows message 32 and keeps the dialog open.
#pragma once

#include <windows.h>

// What the dialog shows and where it puts the password.
struct PasswordRequest {
  const char* caption;      // the dialog's title
  const char* cancel_text;  // the Cancel button's caption
  char* out;                // the password typed, as typed
  int size;
};

INT_PTR CALLBACK GetPasswordDlgFunc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the dialog modally, owned by owner; 1 with the password in
// request.out, 0 when cancelled.
int RunPasswordDialog(HINSTANCE instance, HWND owner, PasswordRequest& request);
