// sentrine: the terminal program. Does what the window program's entry
// does: reads the raw switches, runs the whole job through SubSentrine, then
// keeps the window (here: the terminal block or the result list) until the
// user closes it, and ends with the quit request's code, made truthful for
// unattended use: 0 the run took place and nothing is left unresolved, 1 it
// could not take place (or was stopped), 2 the memory check failed, 3 a
// verify run left findings neither repaired nor accepted.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "config/command_line.h"
#include "config/dos_parameters.h"
#include "config/param_table.h"
#include "config/run_settings.h"
#include "platform/disk.h"
#include "platform/posix/dos_path.h"
#include "run/result_list.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "run/window_commands.h"
#include "shell/term/front_end_args.h"
#include "shell/term/install_layout.h"
#include "shell/term/json_findings.h"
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

bool CopyDir(char* out, size_t size, const std::string& dir) {
  if (dir.size() >= size) return false;
  std::memcpy(out, dir.c_str(), dir.size() + 1);
  return true;
}

// An installed program reads its message file from the data directory and
// keeps its databases in the state directory.
bool UseInstallLayout() {
  InstallLayout layout = ProgramInstallLayout(selfpath);
  if (!layout.installed) return true;
  if (CopyDir(messages_dir, sizeof messages_dir, layout.messages_dir) &&
      CopyDir(database_dir, sizeof database_dir, layout.database_dir))
    return true;
  std::fprintf(stderr, "sentrine: the installed program's directories are too long for its paths\n");
  return false;
}

// The result list's first line with a finding; -1 when it has none.
int FirstFindingLine() {
  int first = -1;
  for (int start : group_lb_index)
    if (start > 0 && (first < 0 || start < first)) first = start;
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  FrontEndArgs front = TakeFrontEndArgs(argc, argv);
  if (front.version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  if (front.help) {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  std::string json_path;
  if (front.json && (front.json_file.empty() || !DosPathToNative(front.json_file.c_str(), &json_path))) {
    std::fprintf(stderr, "sentrine: /JSON= needs the name of a file to write the findings to\n");
    return 1;
  }
  SetProcessCommandLine(int(front.argv.size()), front.argv.data());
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

  GetSelfPath(argc > 0 ? argv[0] : "sentrine");
  if (!UseInstallLayout()) return 1;

  PosixTermIo io;
  TermUi ui(io, WindowHandlers{S2_OnClose, S2_OnDestroy, S2_OnCommand});
  SetActiveUi(&ui);

  JsonRun json;
  json.started = std::time(nullptr);
  ui.BeginRun(raw.no_cancel);
  unsigned char result = SubSentrine();
  if (front.json) {
    // The findings as the run made them, before the result list acts on
    // them; the engine handle goes with the window.
    json.verified = subfunction == 1 && hfinger != nullptr;
    json.findings = CollectFindings(hfinger);
    json.database = CRCName;
    json.files_unchanged = first_counter;
    json.files_changed = second_counter;
  }
  if (result != 0)
    ui.Quit(1);
  else if (lfs_mode && files_changed == 0)
    ui.Quit(0);
  ui.EndRun();
  ui.PlaceCursor(FirstFindingLine());
  int code = ui.RunLoop();
  SetActiveUi(nullptr);
  // A run that did not do its job never ends as a clean one, and findings
  // left neither repaired nor accepted are told apart from a clean check
  // (the window program keeps its own codes).
  if (code == 0 && run_not_done) code = 1;
  if (code == 0 && findings_open > 0) code = 3;
  json.complete = run_not_done == 0;
  if (front.json && !WriteJsonFindings(json_path.c_str(), json, code))
    std::fprintf(stderr, "sentrine: the findings could not be written to %s\n", json_path.c_str());
  return code;
}
