#include "run/password.h"

#include <cctype>
#include <cstring>

#include "config/flags.h"
#include "config/run_settings.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "port/ui_port.h"
#include "support/ascii_fold.h"

namespace {

void UpperCase(char* s) {
  for (; *s; ++s) *s = char(AsciiUpper((unsigned char)*s));
}

// The prompt, until a long enough password is typed or the user cancels.
// A typed password is kept as typed (upper-cased), never doubled.
int AskUntilLongEnough() {
  UiPort* ui = ActiveUi();
  if (!ui) return 0;
  for (;;) {
    if (flags.no_password) {
      std::strcpy(Password, default_signature_key);
      return 1;
    }
    char typed[PASSWORD_BUFFER] = {0};
    if (!ui->AskPassword(Msg(kMsgEnterPassword), Msg(kMsgCancel), typed, sizeof typed)) return 0;
    if (std::strlen(typed) < size_t(PASSWORD_MIN)) {
      ui->ShowMessageBox(false, Msg(kMsgPasswordTooShort), "ERROR", UI_MB_OK);
      continue;
    }
    if (subfunction == 0 && ui->ConfirmsNewPassword()) {
      char again[PASSWORD_BUFFER] = {0};
      const int answered = ui->AskPassword(Msg(kMsgEnterPasswordAgain), Msg(kMsgCancel), again, sizeof again);
      // Compared as the signature uses them: upper-cased.
      UpperCase(again);
      UpperCase(typed);
      const bool same = answered && std::strcmp(again, typed) == 0;
      std::memset(again, 0, sizeof again);
      if (!answered) {
        std::memset(typed, 0, sizeof typed);
        return 0;
      }
      if (!same) {
        std::memset(typed, 0, sizeof typed);
        ui->ShowMessageBox(false, Msg(kMsgPasswordsDiffer), "ERROR", UI_MB_OK);
        continue;
      }
    }
    std::strcpy(Password, typed);
    UpperCase(Password);
    std::memset(typed, 0, sizeof typed);
    return 1;
  }
}

}  // namespace

int GetPassword() {
  size_t n = std::strlen(Password);
  if (n >= size_t(PASSWORD_MIN)) {
    UpperCase(Password);
    // In DES mode a given password shorter than one key block is doubled.
    if (flags.signature_mode == SIGN_DES && n < 16) {
      std::memmove(Password + n, Password, n);
      Password[2 * n] = 0;
    }
    return 1;
  }
  return AskUntilLongEnough();
}
