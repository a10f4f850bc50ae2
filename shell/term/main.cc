// sentrine: the terminal program. Does what the window program's entry
// does: reads the raw switches, runs the whole job through SubSentrine, then
// keeps the window (here: the terminal block or the result list) until the
// user closes it, and ends with the quit request's code, made truthful for
// unattended use: 0 the run took place and nothing is left unresolved, 1 it
// could not take place (or was stopped), 2 the memory check failed, 3 a
// verify run left findings neither repaired nor accepted.
#include <cstdio>

#include "config/command_line.h"
#include "config/dos_parameters.h"
#include "config/param_table.h"
#include "platform/disk.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "run/window_commands.h"
#include "shell/term/posix_term_io.h"
#include "shell/term/raw_switches.h"
#include "shell/term/term_ui.h"
#include "shell/term/usage.h"
#include "support/memory.h"

namespace {

// "/?" anywhere the switch parser finds it (also in a profile file).
bool HelpAsked() {
  DOSParameters* parsed = new (MEMORY_FAR) DOSParameters(param_table);
  bool asked = parsed && parsed->valid && parsed->FindSwitch(TOKEN_HELP, nullptr);
  delete parsed;
  return asked;
}

}  // namespace

int main(int argc, char** argv) {
  SetProcessCommandLine(argc, argv);
  // A terminal user expects "/?" to explain the program, so it does here
  // before the run starts.
  if (HelpAsked()) {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  RawSwitches raw = ReadRawSwitches(ProcessCommandLine());
  WinType = GetWin32Type(nullptr, 0);
  lfs_mode = raw.lfs;
  show_maximized = raw.show_max;
  program_name = "SENTRINE";

  PosixTermIo io;
  TermUi ui(io, WindowHandlers{S2_OnClose, S2_OnDestroy, S2_OnCommand});
  SetActiveUi(&ui);
  GetSelfPath(argc > 0 ? argv[0] : "sentrine");

  ui.BeginRun(raw.no_cancel);
  unsigned char result = SubSentrine();
  if (result != 0)
    ui.Quit(1);
  else if (lfs_mode && files_changed == 0)
    ui.Quit(0);
  ui.EndRun();
  int code = ui.RunLoop();
  SetActiveUi(nullptr);
  // A run that did not do its job never ends as a clean one, and findings
  // left neither repaired nor accepted are told apart from a clean check
  // (the window program keeps its own codes).
  if (code == 0 && run_not_done) code = 1;
  if (code == 0 && findings_open > 0) code = 3;
  return code;
}
