/*
 * Asks for a password in a modal dialog and copies it to the caller's buffer. RunPasswordDialog
 * passes the request's address as the dialog parameter, WM_INITDIALOG stores it in DWLP_USER, and
 * TakePassword fetches it from there on OK. The request must stay alive until the dialog ends.
 */
#include "shell/win32/password_dialog.h"

#include <cstring>

#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "run/password.h"
#include "shell/win32/dialog_layer.h"
#include "shell/win32/resource_ids.h"

namespace {

// Limits the typing in the field and sizes the buffer that reads it, which has one byte more for
// the null.
const int kPasswordLimit = 127;

PasswordRequest* RequestOf(HWND dialog) {
  return reinterpret_cast<PasswordRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void TakePassword(HWND dialog) {
  PasswordRequest* request = RequestOf(dialog);
  char typed[kPasswordLimit + 1] = {0};
  GetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, typed, sizeof typed);
  if (std::strlen(typed) < size_t(PASSWORD_MIN)) {
    MessageBoxA(nullptr, Msg(kMsgPasswordTooShort), "ERROR", MB_OK);
    return;
  }
  // strncpy adds no null when the text fills the space, hence the next line. With size 9, at most
  // 8 characters arrive; size must be at least 1.
  std::strncpy(request->out, typed, size_t(request->size) - 1);
  request->out[request->size - 1] = 0;
  SecureZeroMemory(typed, sizeof typed);
  EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK GetPasswordDlgFunc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      PasswordRequest* request = RequestOf(dialog);
      SetWindowTextA(dialog, request->caption);
      SetDlgItemTextA(dialog, IDCANCEL, request->cancel_text);
      SendDlgItemMessageA(dialog, IDC_PASSWORD_FIELD, EM_LIMITTEXT, kPasswordLimit, 0);
      SetFocus(GetDlgItem(dialog, IDC_PASSWORD_FIELD));
      // Zero because the focus was set here; a nonzero answer would let the dialog manager choose
      // the control itself.
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK: TakePassword(dialog); return 1;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return 0;
        default: return 0;
      }
    default: return 0;
  }
}

int RunPasswordDialog(HINSTANCE instance, HWND owner, PasswordRequest& request) {
  INT_PTR result = CustomDialogBoxParamA(instance, PASSWORD_DIALOG_NAME, owner, GetPasswordDlgFunc,
                                         reinterpret_cast<LPARAM>(&request));
  // A dialog that couldn't be created gives 0 or -1 and counts as cancelled; request.out is then
  // left as it was.
  if (result == IDCANCEL || result <= 0) return 0;
  RedrawWindow(owner, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return 1;
}
