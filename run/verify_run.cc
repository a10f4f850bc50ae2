#include "run/verify_run.h"

#include <cstdio>

#include "config/dos_parameters.h"
#include "config/flags.h"
#include "config/param_table.h"
#include "config/parameters.h"
#include "config/readers.h"
#include "config/run_settings.h"
#include "engine/accept_pair.h"
#include "engine/steady_read.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/stdio_file.h"
#include "port/slice.h"
#include "port/ui_port.h"
#include "run/counters.h"
#include "run/database_trust.h"
#include "run/database_wait.h"
#include "run/display_name.h"
#include "run/invalid_drives.h"
#include "run/message_format.h"
#include "run/password.h"
#include "run/progress_bar.h"
#include "run/report.h"
#include "run/result_list.h"
#include "run/run_state.h"
#include "run/sector_note.h"
#include "run/temp_dir_check.h"

namespace {

void ShowOpenFailure(LOADFINGER code) {
  char text[256];
  switch (code) {
    case LF_NOT_FOUND:
      // A drive that is not there is named, not taken for a missing file.
      if (char letter = MissingDriveOf(CRCName))
        FormatMessageText(text, sizeof text, kMsgDbDriveMissing, CRCName, letter);
      else
        FormatMessageText(text, sizeof text, kMsgDbNotFound);
      break;
    case LF_IN_USE: FormatMessageText(text, sizeof text, kMsgDbInUse, CRCName); break;
    case LF_PAIR_INTERRUPTED: FormatMessageText(text, sizeof text, kMsgPairInterrupted, CRCName); break;
    case LF_BAD_FILE: FormatMessageText(text, sizeof text, kMsgDbDamaged); break;
    case LF_NO_MEMORY: FormatMessageText(text, sizeof text, kMsgNoMemory); break;
    case LF_OLD_FORMAT: FormatMessageText(text, sizeof text, kMsgDbOldFormat, CRCName); break;
    default: return;
  }
  ActiveUi()->ShowMessageBox(true, text, Msg(kMsgErrorCaption), UI_MB_OK | UI_ICON_ERROR);
}

// What the open finished or undid of a run that ended in the middle of
// an accept or a repair.
void ShowInterruptedWork() {
  char text[512];
  if (hfinger->accept_recovered == ACCEPT_FINISHED || hfinger->accept_recovered == ACCEPT_UNDONE) {
    FormatMessageText(text, sizeof text,
                      hfinger->accept_recovered == ACCEPT_FINISHED ? kMsgAcceptFinished : kMsgAcceptUndone,
                      CRCName);
    ActiveUi()->ShowMessageBox(true, text, Msg(kMsgCaption), UI_MB_OK | UI_ICON_INFORMATION);
  }
  if (hfinger->repair_interrupted[0]) {
    FormatMessageText(text, sizeof text, kMsgRepairInterrupted, hfinger->repair_interrupted);
    ActiveUi()->ShowMessageBox(true, text, Msg(kMsgCaption), UI_MB_OK | UI_ICON_INFORMATION);
  }
}

void EnterResultMode() {
  UiPort* ui = ActiveUi();
  ui->ShowControl(IDC_RESULTS, true);
  ui->EnableControl(IDC_RESULTS, true);
  ui->ShowControl(IDC_FRAME_TITLES, false);
  ui->ShowControl(IDC_FRAME_COUNTERS, false);
  ui->ShowControl(IDC_PERCENT, false);
  exit_pressed = 1;
  ui->SetText(IDC_CANCEL, Msg(kMsgClose));
  ui->SetText(IDC_EXIT, Msg(kMsgClose));
  ui->SetText(IDC_UPDATE, Msg(kMsgUpdate));
  ui->SetText(IDC_REPAIR, Msg(kMsgRepair));
  ui->EnterResultMode(show_maximized != 0);
  ui->ShowControl(IDC_REPAIR, true);
  ui->ShowControl(IDC_EXIT, true);
  ui->ShowControl(IDC_UPDATE, true);
  ui->ShowControl(IDC_CANCEL, false);
  ui->EnableControl(IDC_EXIT, true);
  ui->EnableControl(IDC_CANCEL, false);
  ui->EnableControl(IDC_REPAIR, false);
  ui->EnableControl(IDC_UPDATE, false);
}

// The findings are incomplete: the run fails and shows none of them.
void FailForLostFindings() {
  run_not_done = 1;
  FindingsNotRecorded();
  DestroyVerifyEngine(hfinger);
  hfinger = nullptr;
}

}  // namespace

void VerifySlice(unsigned short percent, char* name, STATUS status, HFINGERFILE* h) {
  Slice(SLICE_CALLBACK);
  if (pProgressBar) pProgressBar->Update(percent);
  if (status != STATUS_SKIPPED) {
    char shown[DISPLAY_NAME_BUFFER];
    DisplayName(name, shown);
    ActiveUi()->SetText(IDC_CURRENT, shown);
  }
  if (status == STATUS_OK) {
    ShowCounter(IDC_COUNTER1, ++first_counter);
  } else if (status == STATUS_REPAIRABLE || status == STATUS_SUSPICIOUS || status == STATUS_NON_REPAIR ||
             status == STATUS_ATTRIBUTES) {
    ShowCounter(IDC_COUNTER2, ++second_counter);
    if (flags.beep) ActiveUi()->Beep();
  }
  Slice(SLICE_CALLBACK);
  if (exit_pressed) Stop(h);
}

void DoVerifyChecksums() {
  UiPort* ui = ActiveUi();
  SetRunCounterLabels(false);
  if (InvalidDrives()) {
    exit_pressed = 1;
    run_not_done = 1;
    return;
  }
  if (TempDirectoryRefused() || ReportTargetRefused()) return;

  LOADFINGER code = LF_OK;
  DatabaseWait wait;
  do {
    hfinger = InitVerifyEngine(CRCName, &code);
  } while (code == LF_IN_USE && wait.Again());
  if (code != LF_OK) {
    exit_pressed = 1;
    run_not_done = 1;
    ShowOpenFailure(code);
    // A run that could not check anything must not end as a clean one.
    ui->Quit(1);
    ui->CloseNow();
    DestroyVerifyEngine(hfinger);
    hfinger = nullptr;
    return;
  }
  if (!FindingListsSound(hfinger)) {
    FailForLostFindings();
    return;
  }
  // Both names are known now (the repair database's from the stored options).
  if (DatabasesOpenToOthers()) {
    DestroyVerifyEngine(hfinger);
    hfinger = nullptr;
    return;
  }
  ShowInterruptedWork();
  if (!InitFinger(hfinger, GetPassword)) {
    exit_pressed = 1;
    run_not_done = 1;
    if (DatabaseAuthentication(hfinger) == DB_AUTH_TAMPERED) {
      char text[256];
      FormatMessageText(text, sizeof text, kMsgDbTampered, CRCName);
      ui->ShowMessageBox(false, text, Msg(kMsgErrorCaption), UI_MB_OK | UI_ICON_ERROR);
    } else {
      ui->ShowMessageBox(false, Msg(kMsgPasswordWrong), Msg(kMsgErrorCaption), UI_MB_OK);
    }
    DestroyVerifyEngine(hfinger);
    hfinger = nullptr;
    delete pmessages;
    pmessages = nullptr;
    ui->Quit(1);
    return;
  }
  if (!DatabaseTrusted(hfinger, arguments && arguments->FindSwitch(TOKEN_X, nullptr))) {
    ui->CloseNow();
    DestroyVerifyEngine(hfinger);
    hfinger = nullptr;
    return;
  }
  if (DatabaseAuthentication(hfinger) == DB_AUTH_ABSENT) {
    char text[256];
    FormatMessageText(text, sizeof text, kMsgDbNotAuthenticated, CRCName);
    ui->ShowMessageBox(true, text, Msg(kMsgCaption), UI_MB_OK | UI_ICON_INFORMATION);
  }
  if (!DatabaseHasStrong(hfinger)) {
    char text[256];
    FormatMessageText(text, sizeof text, kMsgDbSamplesOnly, CRCName);
    ui->ShowMessageBox(true, text, Msg(kMsgCaption), UI_MB_OK | UI_ICON_INFORMATION);
  }
  ReadNonMaskableParameters();
  // The stored start points, unless the switches gave others: a drive that
  // is not there would have every file on it listed as deleted.
  if (InvalidDrives()) {
    exit_pressed = 1;
    run_not_done = 1;
    DestroyVerifyEngine(hfinger);
    hfinger = nullptr;
    return;
  }
  CheckSectorAccess();

  unsigned short percent = 0;
  char text[260];
  STATUS status = STATUS_OK;
  while (ScanSector(hfinger, percent, text, status)) {
  }
  DoScan(hfinger, VerifySlice);
  if (!FindingListsSound(hfinger)) {
    FailForLostFindings();
    return;
  }
  // A stop before the walk's end leaves files unchecked: the run did not
  // take place in full, whatever the list shows.
  if (exit_pressed) run_not_done = 1;
  // So do files that kept changing while they were read.
  if (files_changing > 0) {
    run_not_done = 1;
    char changing[256];
    FormatMessageText(changing, sizeof changing, kMsgFilesChanging, static_cast<int>(files_changing));
    ui->ShowMessageBox(true, changing, Msg(kMsgCaption), UI_MB_OK | UI_ICON_INFORMATION);
  }
  if (!hfinger->stopped || hfinger->out_of_memory) {
    // No walk took place (its walker could not be had), or some of it was
    // lost for want of memory: the list would pass for a complete result.
    run_not_done = 1;
    ui->ShowMessageBox(true, Msg(kMsgNoMemory), Msg(kMsgErrorCaption), UI_MB_OK | UI_ICON_ERROR);
  }

  if (flags.print_report) PrintReport(hfinger);
  const bool report_file = flags.report_to_file && report_filename;
  if (report_file && !MakeReportFile(hfinger, report_filename)) {
    // An unattended run whose report is missing did not do its job.
    run_not_done = 1;
    ui->ShowMessageBox(true, Msg(kMsgReportNotWritten), report_filename, UI_MB_OK);
  }

  BuildResultList();
  // A list that could not be read back gave fewer findings than it holds: a
  // report of them would pass for the whole answer.
  if (!FindingListsSound(hfinger)) {
    if (report_file) PlatformRemove(report_filename);
    FailForLostFindings();
    return;
  }
  EnterResultMode();

  if (files_changed == 1 && arguments) {
    PARAM_ENTRY alert;
    if (arguments->FindSwitch(TOKEN_ALERTMSG, &alert) && alert.value)
      ui->ShowMessageBox(true, alert.value, Msg(kMsgCaption), UI_MB_OK | UI_ICON_ERROR);
  }
  delete arguments;
  arguments = nullptr;
}
