#include "run/run_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "config/dos_parameters.h"
#include "config/parameters.h"
#include "config/readers.h"
#include "config/run_settings.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/disk.h"
#include "platform/program_file.h"
#include "port/ui_port.h"
#include "run/counters.h"
#include "run/create_run.h"
#include "run/memory_check.h"
#include "run/message_format.h"
#include "run/progress_bar.h"
#include "run/report.h"
#include "run/run_state.h"
#include "run/verify_run.h"
#include "support/memory.h"

namespace {

// The last texts of the shared and of the program's own table that a run
// caches before it starts.
const unsigned short kLastSharedTextPreloaded = 33004;
const unsigned short kLastOwnTextPreloaded = 121;

void DeleteArguments() {
  delete arguments;
  arguments = nullptr;
}

void DeleteMessages() {
  delete pmessages;
  pmessages = nullptr;
}

void FreeExeExtensions() {
  // A reference to the array entry, so that the entry itself is cleared and not a copy of the
  // pointer.
  for (char*& pattern : EXE_extensions) {
    OrvelLocalFree(pattern);
    pattern = nullptr;
  }
}

bool guard_registered = false;

void GuardOff() {
  unsigned short status = 0;
  for (char f : {'R', 'G', 'A', 'C'}) TSRSwitch(f, ',', &status);
  // atexit calls a function once for each registration, so the flag keeps it to one, however many
  // runs a process makes.
  if (!guard_registered) {
    std::atexit(TurnGuardBackOn);
    guard_registered = true;
  }
}

}  // namespace

char messages_dir[260];

void GetSelfPath(const char* argv0) {
  if (!ProgramFile(argv0, selfname)) selfname[0] = 0;
  char name[PATH_BUFFER], ext[PATH_BUFFER];
  FSplit(selfname, selfpath, name, ext);
}

std::string MessageFilePath() {
  return std::string(messages_dir[0] ? messages_dir : selfpath) + "MESSAGES.DRV";
}

unsigned char SubSentrine() {
  UiPort* ui = ActiveUi();
  if (!MemoryManagerOK() || !CacheMemoryManagerOK()) {
    OutputLine(kMsgNoMemory);
    exit_pressed = 1;
    return SUB_NO_MEMORY;
  }
  const std::string messages_path = MessageFilePath();
  pmessages =
      new (MEMORY_FAR) Messages(messages_path.c_str(), MESSAGES_SECTION_SN, MESSAGES_CACHE_SIZE, nullptr, 0);
  ReadIntegrityCheckParameters();

  if (!pmessages || pmessages->status != 0) {
    // No message file to take a text from: the built-in one names the file
    // that was looked for.
    std::string text = std::string("Bad \"MESSAGES.DRV\": ") + messages_path + " is missing or unusable.";
    ui->ShowMessageBox(true, text.c_str(), "Sentrine", UI_MB_OK | UI_ICON_ERROR);
    exit_pressed = 1;
    DeleteArguments();
    DeleteMessages();
    return SUB_BAD_MESSAGES;
  }

  char setup_text[256] = {0}, version[16] = {0};
  if (pmessages->SetupOK(selfname, program_name, setup_text, version) == 0) {
    ui->ShowMessageBox(true, setup_text, Msg(kMsgErrorCaption), UI_MB_OK);
    exit_pressed = 1;
    ui->PostClose();
    DeleteArguments();
    return SUB_REFUSED;
  }
  // The texts a run is likely to show, cached ahead in each of the two
  // tables (the cache keeps the rest on demand).
  pmessages->PreLoad(Messages::kFirstSharedText, kLastSharedTextPreloaded);
  pmessages->PreLoad(0, kLastOwnTextPreloaded);

  VarMessage(1, 1, Msg(kMsgTitle), version);
  VarMessage(1, 2, Msg(kMsgSubtitle));
  ui->SetText(IDC_CANCEL, Msg(kMsgCancel));
  ui->SetText(IDC_UPDATE, Msg(kMsgUpdate));

  if (WinType == WIN32_TYPE_NT) do_memory_scan = 0;
  if (do_memory_scan) {
    unsigned short memory = CheckMemory();
    if (memory != 0) {
      ui->ShowMessageBox(true, Msg(memory == 2 ? kMsgVirusInMemory : kMsgMemoryNotChecked),
                         Msg(kMsgMemoryCheck), UI_MB_OK);
      DeleteMessages();
      DeleteArguments();
      exit_pressed = 1;
      ui->Quit(2);
      return SUB_MEMORY_CHECK;
    }
  }
  GuardOff();

  // The counters are labelled for the coming run already while the switches
  // are read: a question about them is shown over the window.
  SetRunCounterLabels(arguments && arguments->FindSwitch(TOKEN_CREATE, nullptr));
  unsigned char result = SUB_DONE;
  if (!ReadParameters()) {
    exit_pressed = 1;
    run_not_done = 1;
    ui->PostClose();
  } else {
    pProgressBar = new (MEMORY_FAR) OrvelProgressBar();
    if (subfunction == SUBFUNCTION_CREATE) {
      DoMakeList();
      ui->EnableControl(IDC_CANCEL, true);
      ui->ShowControl(IDC_CANCEL, true);
    } else if (subfunction == SUBFUNCTION_VERIFY) {
      DoVerifyChecksums();
    } else {
      result = SUB_REFUSED;
    }
    delete pProgressBar;
    pProgressBar = nullptr;
    if (result == SUB_DONE) {
      ui->Beep();
      ui->Beep();
    }
  }
  DeleteArguments();
  FreeExeExtensions();
  return result;
}
