// sentrine: the terminal program. Does what the window program's entry
// does: reads the raw switches, runs the whole job through SubSentrine, then
// keeps the window (here: the terminal block or the result list) until the
// user closes it, and ends with the quit request's code, made truthful for
// unattended use: 0 the run took place and nothing is left unresolved, 1 it
// could not take place (or was stopped), 2 the memory check failed, 3 a
// verify run left findings neither repaired nor accepted.
#include <errno.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "config/dos_parameters.h"
#include "config/param_table.h"
#include "config/profile_file.h"
#include "config/run_settings.h"
#include "msgfile/messages.h"
#include "platform/disk.h"
#include "platform/output_file.h"
#include "platform/posix/dos_path.h"
#include "run/result_list.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "run/sector_note.h"
#include "run/window_commands.h"
#include "shell/term/front_end_args.h"
#include "shell/term/image_mapping.h"
#include "shell/term/install_layout.h"
#include "shell/term/json_findings.h"
#include "shell/term/password_file.h"
#include "shell/term/posix_term_io.h"
#include "shell/term/raw_switches.h"
#include "shell/term/safe_text.h"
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

// "/SIGN=" or "/RD=" anywhere the switch parser finds them.
bool DatabaseSwitchGiven() {
  DOSParameters* parsed = new (MEMORY_FAR) DOSParameters(param_table);
  bool given = parsed && parsed->valid &&
               (parsed->FindSwitch(TOKEN_SIGN, nullptr) || parsed->FindSwitch(TOKEN_RD, nullptr));
  delete parsed;
  return given;
}

// Creates dir and its parents (mode 0700) as far as they are missing.
bool MakeDirectories(const std::string& dir) {
  for (std::string::size_type at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --image: the drives and disk of the image, the mapping shown, and (unless
// the database switches name them) databases of the image's own, named to
// the switch parser as if given: *database_switches receives them.
bool UseImage(const std::string& image_arg, std::vector<std::string>* database_switches) {
  ImageMapping mapping;
  std::string error;
  // The mapping's texts come from the message file, which the run opens
  // again for itself.
  const std::string messages_file = std::string(messages_dir[0] ? messages_dir : selfpath) + "MESSAGES.DRV";
  pmessages =
      new (MEMORY_FAR) Messages(messages_file.c_str(), MESSAGES_SECTION_SN, MESSAGES_CACHE_SIZE, nullptr, 0);
  const int mapped = MapImage(image_arg, std::getenv("SENTRINE_DISKS"), &mapping, &error);
  delete pmessages;
  pmessages = nullptr;
  if (!mapped) {
    std::fputs(error.c_str(), stderr);
    return false;
  }
  setenv("SENTRINE_DRIVES", mapping.drives.c_str(), 1);
  setenv("SENTRINE_DISKS", mapping.disks.c_str(), 1);
  std::fputs(mapping.text.c_str(), stdout);
  std::fflush(stdout);
  if (DatabaseSwitchGiven()) return true;
  const std::string dir = ImageDatabaseDir(DatabaseDirectory(), mapping.image);
  if (!MakeDirectories(dir.substr(0, dir.size() - 1))) {
    std::fprintf(stderr, "sentrine: the directory %s for the image's databases cannot be made\n",
                 dir.c_str());
    return false;
  }
  database_switches->push_back("/SIGN=" + dir + "FINGERP.SNF");
  database_switches->push_back("/RD=" + dir + "GENREP.SNR");
  std::fprintf(stdout, "  databases in %s\n", dir.c_str());
  std::fflush(stdout);
  return true;
}

// The result list's first line with a finding; -1 when it has none.
int FirstFindingLine() {
  int first = -1;
  for (int start : group_lb_index)
    if (start > 0 && (first < 0 || start < first)) first = start;
  return first;
}

// The value of the first "/INI=" among the arguments (a "--config=" has
// become one), as the switch parser takes it; empty when none.
std::string ProfileFile(const FrontEndArgs& front) {
  for (size_t i = 1; i < front.argv.size(); ++i)
    if (strncasecmp(front.argv[i], "/INI=", 5) == 0) return front.argv[i] + 5;
  return "";
}

// "/JSON=" from the command line, else the key JSON of the profile file.
std::string JsonFile(const FrontEndArgs& front, bool* wanted) {
  *wanted = front.json;
  if (front.json) return front.json_file;
  const std::string profile = ProfileFile(front);
  char value[PATH_BUFFER] = {0};
  if (!profile.empty() && GetProfileValue(profile.c_str(), "sentrine", "JSON", value, sizeof value) > 0) {
    *wanted = true;
    return value;
  }
  return "";
}

// Whether a file can be made at path: its directory exists and may be
// written to, and path is not a directory. Checked before the run, so that
// a run whose findings would be lost does not take place.
bool PlaceWritable(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (access(dir.c_str(), W_OK | X_OK) != 0) return false;
  return !(access(path.c_str(), F_OK) == 0 && access((path + "/.").c_str(), F_OK) == 0);
}

// The password from "--password-file=" or the systemd credential, into
// Password, where a "/X=" given as well takes its place. 0 (told) when the
// file is refused.
bool TakePasswordFile(const FrontEndArgs& front) {
  const std::string file = front.password_file_given
                               ? front.password_file
                               : CredentialPasswordFile(std::getenv("CREDENTIALS_DIRECTORY"));
  if (file.empty() && !front.password_file_given) return true;
  std::string password, error;
  if (file.empty() || !ReadPasswordFile(file, &password, &error)) {
    std::fprintf(stderr, "sentrine: %s\n",
                 file.empty() ? "--password-file= needs the name of a file" : error.c_str());
    return false;
  }
  std::memcpy(Password, password.c_str(), password.size() + 1);
  password.assign(password.size(), '\0');
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  FrontEndArgs front = TakeFrontEndArgs(argc, argv);
  if (!front.refused.empty()) {
    for (const std::string& refused : front.refused) std::fprintf(stderr, "sentrine: %s\n", refused.c_str());
    std::fputs("Try 'sentrine --help' for more information.\n", stderr);
    return 1;
  }
  if (front.version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  GetSelfPath(argc > 0 ? argv[0] : "sentrine");
  const std::string usage = UsageText(ProgramInstallLayout(selfpath).database_dir);
  if (front.help) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  SetProcessCommandLine(int(front.argv.size()), front.argv.data());
  // A terminal user expects "/?" to explain the program, so it does here
  // before the run starts.
  if (HelpAsked()) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  bool json_wanted = false;
  const std::string json_file = JsonFile(front, &json_wanted);
  std::string json_path;
  if (json_wanted && (json_file.empty() || !DosPathToNative(json_file.c_str(), &json_path))) {
    std::fprintf(stderr, "sentrine: /JSON= needs the name of a file to write the findings to\n");
    return 1;
  }
  if (json_wanted && !PlaceWritable(json_path)) {
    std::fprintf(stderr,
                 "sentrine: the findings cannot be written to %s: its directory is missing or cannot be "
                 "written to\n",
                 json_path.c_str());
    return 1;
  }
  // Refused before the run: its findings could not be written there.
  if (json_wanted && OutputTargetOf(json_path.c_str()) != OUTPUT_TARGET_USABLE) {
    std::fprintf(
        stderr,
        "sentrine: /JSON=%s is not a plain file (a link, a device or a directory); it is not written over\n",
        SafeText(json_file.c_str()).c_str());
    return 1;
  }
  if (front.wait && !WaitSeconds(front.wait_text, &database_wait_seconds)) {
    std::fprintf(stderr, "sentrine: /WAIT= needs a number of seconds from 0 to 86400\n");
    return 1;
  }
  if (!TakePasswordFile(front)) return 1;
  RawSwitches raw = ReadRawSwitches(ProcessCommandLine());
  WinType = GetWin32Type(nullptr, 0);
  lfs_mode = raw.lfs;
  show_maximized = raw.show_max;
  program_name = "SENTRINE";

  if (!UseInstallLayout()) return 1;
  std::vector<std::string> image_switches;
  if (front.image) {
    if (!UseImage(front.image_file, &image_switches)) return 1;
    for (const std::string& added : image_switches) front.argv.push_back(added.c_str());
    SetProcessCommandLine(int(front.argv.size()), front.argv.data());
  }

  PosixTermIo io;
  if (front.accept_all && !front.yes && !io.HasTerminal()) {
    std::fputs("sentrine: --accept-all without a terminal to confirm on needs --yes\n", stderr);
    return 1;
  }
  TermUi ui(io, WindowHandlers{S2_OnClose, S2_OnDestroy, S2_OnCommand});
  SetActiveUi(&ui);

  JsonRun json;
  json.started = std::time(nullptr);
  ui.BeginRun(raw.no_cancel);
  unsigned char result = SubSentrine();
  if (json_wanted) {
    // The findings as the run made them, before the result list acts on
    // them; the engine handle goes with the window.
    json.verified = subfunction == SUBFUNCTION_VERIFY && hfinger != nullptr;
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
  if (front.accept_all && subfunction == 1) {
    if (result == 0 && !run_not_done)
      ui.AcceptAll(front.yes), ui.PlaceCursor(FirstFindingLine());
    else
      std::fputs("sentrine: --accept-all: the check did not take place in full; nothing is accepted\n",
                 stderr);
  }
  int code = ui.RunLoop();
  SetActiveUi(nullptr);
  // A run that did not do its job never ends as a clean one, and findings
  // left neither repaired nor accepted are told apart from a clean check
  // (the window program keeps its own codes).
  if (code == 0 && run_not_done) code = 1;
  if (code == 0 && findings_open > 0) code = 3;
  // A recorded sector that changed would have gone unseen: the run did not
  // do its whole job, and the screen says so once more at the end, where it
  // stays in view.
  if (SectorsNotCheckedDrive() >= 0) json.sectors_not_checked.push_back(SectorsNotCheckedDrive());
  json.complete = run_not_done == 0 && json.sectors_not_checked.empty();
  if (SectorNote()[0]) std::fprintf(stderr, "sentrine: %s\n", SectorNote());
  // Findings asked for and not delivered: the run did not do its job.
  if (json_wanted && !WriteJsonFindings(json_path.c_str(), json, code)) {
    std::fprintf(stderr, "sentrine: the findings could not be written to %s\n", json_path.c_str());
    code = 1;
  }
  return code;
}
