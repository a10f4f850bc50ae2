#include "run/create_run.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "config/run_settings.h"
#include "run/invalid_drives.h"
#include "platform/disk.h"
#include "platform/stdio_file.h"
#include "run/counters.h"
#include "run/display_name.h"
#include "run/finish.h"
#include "run/password.h"
#include "run/progress_bar.h"
#include "run/run_state.h"
#include "run/temp_dir_check.h"
#include "port/slice.h"
#include "port/ui_port.h"
#include "msgfile/messages.h"
#include "support/ascii_fold.h"
#include "msgfile/message_ids.h"

namespace {

// Every fixed drive from C: to Z: as "X:\*.*;".
void StartPointsFromFixedDrives() {
  directories_to_scan[0] = 0;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (QueryDrive((unsigned char)(letter - 'A' + 1)) != 1) continue;
    char entry[8] = {letter, ':', '\\', '*', '.', '*', ';', 0};
    if (std::strlen(directories_to_scan) + std::strlen(entry) >= sizeof directories_to_scan) break;
    std::strcat(directories_to_scan, entry);
  }
}

bool LettersOnly(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < 'A' || *s > 'Z') return false;
  return true;
}

// "CD" becomes "C:\*.*;D:\*.*;".
void StartPointsFromLetters() {
  char letters[DIR_LIST_BUFFER];
  std::strcpy(letters, directories_to_scan);
  directories_to_scan[0] = 0;
  for (const char* p = letters; *p; ++p) {
    char entry[8] = {*p, ':', '\\', '*', '.', '*', ';', 0};
    if (std::strlen(directories_to_scan) + std::strlen(entry) >= sizeof directories_to_scan) break;
    std::strcat(directories_to_scan, entry);
  }
}

// The database could not be built: told, and the program ends with code 1
// so that a scheduler or script starting it does not take the run for done.
void CreateFailed() {
  UiPort* ui = ActiveUi();
  ui->ShowMessageBox(false, Msg(kMsgDbCannotBeMade), Msg(kMsgErrorCaption), UI_MB_OK);
  ui->Quit(1);
}

}  // namespace

void CreateSlice(unsigned short percent, char* name, STATUS status, HFINGERFILE* h) {
  Slice(SLICE_CALLBACK);
  if (pProgressBar) pProgressBar->Update(percent);
  if (status == STATUS_OK) {
    ShowCounter(IDC_COUNTER1, ++first_counter);
    char shown[DISPLAY_NAME_BUFFER];
    DisplayName(name, shown);
    ActiveUi()->SetText(IDC_CURRENT, shown);
  } else if (status == STATUS_SKIPPED) {
    ShowCounter(IDC_COUNTER2, ++second_counter);
  }
  Slice(SLICE_CALLBACK);
  if (exit_pressed) Stop(h);
}

int DoMakeList() {
  UiPort* ui = ActiveUi();
  ui->SetText(IDC_LABEL1, Msg(kMsgFilesFingerprinted));
  ui->SetText(IDC_LABEL2, Msg(kMsgFilesPassedOver));

  if (directories_to_scan[0] == 0 || std::strcmp(directories_to_scan, "*") == 0) StartPointsFromFixedDrives();
  for (char* p = directories_to_scan; *p; ++p) *p = char(AsciiUpper((unsigned char)*p));
  if (LettersOnly(directories_to_scan)) StartPointsFromLetters();

  if (InvalidDrives()) {
    exit_pressed = 1;
    ui->CloseNow();
    return 0;
  }
  if (TempDirectoryRefused()) return 0;
  if (!GetPassword()) {
    exit_pressed = 1;
    ui->PostClose();
    return 0;
  }

  CREATEFINGER code = CF_OK;
  if (CreateFinger(CRCName, CreateSlice, &code)) {
    FinishCreateTexts();
    return 1;
  }
  if (code == CF_EXISTS) {
    int answer = ui->ShowMessageBox(false, Msg(kMsgReplaceDatabases), Msg(kMsgDatabaseExists), UI_MB_YESNO | UI_ICON_QUESTION);
    if (answer != UI_IDYES) {
      exit_pressed = 1;
      ui->PostClose();
      return 0;
    }
    PlatformRemove(RepairName);
    PlatformRemove(CRCName);
    int built = CreateFinger(CRCName, CreateSlice, &code);
    if (!built) CreateFailed();
    FinishCreateTexts();
    return built;
  }
  CreateFailed();
  exit_pressed = 1;
  ui->PostClose();
  return 0;
}
