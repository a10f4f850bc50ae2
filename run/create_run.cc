#include "run/create_run.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/run_settings.h"
#include "engine/steady_read.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/disk.h"
#include "platform/stdio_file.h"
#include "port/slice.h"
#include "port/ui_port.h"
#include "run/counters.h"
#include "run/database_trust.h"
#include "run/database_wait.h"
#include "run/display_name.h"
#include "run/finish.h"
#include "run/invalid_drives.h"
#include "run/message_format.h"
#include "run/password.h"
#include "run/progress_bar.h"
#include "run/run_state.h"
#include "run/sector_note.h"
#include "run/temp_dir_check.h"
#include "support/ascii_fold.h"

namespace {

// Set when the progress callback asked the engine to stop.
int create_stopped = 0;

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

// Why the databases could not be built, naming which one and why.
void CreateFailureText(CREATEFINGER code, char* text, std::size_t size) {
  switch (code) {
    case CF_IN_USE: FormatMessageText(text, size, kMsgDbInUse, CRCName); return;
    case CF_NO_MEMORY: FormatMessageText(text, size, kMsgNoMemory); return;
    case CF_REPAIR_CANNOT_CREATE:
      FormatMessageText(text, size, create_detail == CD_PLACE ? kMsgRepairDbPlace : kMsgRepairDbWriteFailed,
                        RepairName);
      return;
    case CF_CANNOT_CREATE:
      if (create_detail == CD_PLACE) {
        if (char letter = MissingDriveOf(CRCName)) {
          FormatMessageText(text, size, kMsgDbDriveMissing, CRCName, letter);
          return;
        }
      }
      FormatMessageText(text, size,
                        create_detail == CD_PLACE      ? kMsgFingerDbPlace
                        : create_detail == CD_TOO_MANY ? kMsgFingerDbTooMany
                                                       : kMsgFingerDbWriteFailed,
                        CRCName);
      return;
    default: FormatMessageText(text, size, kMsgDbCannotBeMade); return;
  }
}

// The database could not be built: told, and the program ends with code 1
// so that a scheduler or script starting it does not take the run for done.
void CreateFailed(CREATEFINGER code) {
  UiPort* ui = ActiveUi();
  char failure_text[256];
  CreateFailureText(code, failure_text, sizeof failure_text);
  ui->ShowMessageBox(false, failure_text, Msg(kMsgErrorCaption), UI_MB_OK);
  run_not_done = 1;
  ui->Quit(1);
}

// The finish texts; the current-item line says what became of the run: a
// failed one never reads as complete, a stopped one says that the databases
// hold only part of the files.
void Finished(int built) {
  FinishCreateTexts(built && !create_stopped);
  if (!built) {
    // The whole text was in the message box; the one-line control says it
    // short.
    ActiveUi()->SetText(IDC_CURRENT, Msg(kMsgDbsNotMadeShort));
  } else if (create_stopped) {
    ActiveUi()->SetText(IDC_CURRENT, Msg(kMsgCreateStopped));
    run_not_done = 1;
  }
  // Files that kept changing while they were read have no record: said, so
  // that the next check's "new" findings for them come as no surprise.
  if (built && files_changing > 0) {
    char text[256];
    FormatMessageText(text, sizeof text, kMsgFilesChangingCreate, static_cast<int>(files_changing));
    ActiveUi()->ShowMessageBox(true, text, Msg(kMsgCaption), UI_MB_OK | UI_ICON_INFORMATION);
  }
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
  if (exit_pressed) {
    create_stopped = 1;
    Stop(h);
  }
}

namespace {

// CreateFinger, tried again while another run holds the database and
// "/WAIT=" allows.
int CreateWaiting(CREATEFINGER* code, int replace) {
  DatabaseWait wait;
  int built;
  do {
    built = CreateFinger(CRCName, CreateSlice, code, replace);
  } while (!built && *code == CF_IN_USE && wait.Again());
  return built;
}

}  // namespace

int DoMakeList() {
  UiPort* ui = ActiveUi();
  SetRunCounterLabels(true);

  if (directories_to_scan[0] == 0 || std::strcmp(directories_to_scan, "*") == 0) StartPointsFromFixedDrives();
  for (char* p = directories_to_scan; *p; ++p) *p = char(AsciiUpper((unsigned char)*p));
  if (LettersOnly(directories_to_scan)) StartPointsFromLetters();

  if (InvalidDrives()) {
    exit_pressed = 1;
    run_not_done = 1;
    ui->CloseNow();
    return 0;
  }
  if (TempDirectoryRefused() || DatabasesOpenToOthers()) return 0;
  if (!GetPassword()) {
    exit_pressed = 1;
    run_not_done = 1;
    ui->PostClose();
    return 0;
  }

  create_stopped = 0;
  CheckSectorAccess();
  CREATEFINGER code = CF_OK;
  if (CreateWaiting(&code, 0)) {
    NoteDatabaseCreated(CRCName);
    Finished(1);
    return 1;
  }
  if (code == CF_EXISTS) {
    int answer = ui->ShowMessageBox(false, Msg(kMsgReplaceDatabases), Msg(kMsgDatabaseExists),
                                    UI_MB_YESNO | UI_ICON_QUESTION);
    if (answer != UI_IDYES) {
      exit_pressed = 1;
      run_not_done = 1;
      ui->PostClose();
      return 0;
    }
    // The old databases stay until both new ones are complete; the engine
    // then replaces them.
    create_stopped = 0;
    int built = CreateWaiting(&code, 1);
    if (built) NoteDatabaseCreated(CRCName);
    if (!built) CreateFailed(code);
    Finished(built);
    return built;
  }
  CreateFailed(code);
  exit_pressed = 1;
  ui->PostClose();
  return 0;
}
