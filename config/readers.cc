#include "config/readers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/dos_parameters.h"
#include "config/profile_file.h"
#include "config/run_settings.h"
#include "config/search_path.h"
#include "msgfile/message_ids.h"
#include "msgfile/message_insertions.h"
#include "msgfile/messages.h"
#include "platform/native_path.h"
#include "port/ui_port.h"
#include "support/ascii_fold.h"
#include "support/dbcs_string.h"

const char* const kDefaultExtensions[kDefaultExtensionCount] = {
    "BIN", "COM", "EXE", "OV?", "SYS", "XTP", "APP", "DLL", "FON", "386", "BAT", "PIF", "NLM"};

namespace {

const char kRecycled[] = "C:\\RECYCLED;";
const char kDefaultFingerprint[] = "FINGERP.SNF";
const char kDefaultRepair[] = "GENREP.SNR";
const char kDefaultExclude[] = "EXCLUDE.SNX";
const char kDefaultReport[] = "sentrine.rep";
const char kDefaultKeyName[] = "NOPSWKEY";
const char kRequireAuthName[] = "REQUIREAUTH";
const std::size_t kJoinedLimit = 219;  // characters of the unusable-switch text

// Switches whose value does not fit its setting; they take no effect and are
// listed with the unrecognised switches. Only switch names, never values.
std::vector<std::string> refused;

// Parsing happens once: an existing object is reused, even one whose valid is 0, so later calls
// then answer 0 as well.
int BuildArguments() {
  if (!arguments) arguments = new (MEMORY_FAR) DOSParameters(param_table);
  return arguments != nullptr && arguments->valid;
}

// Needs a successful BuildArguments first, as arguments is used without a test; the same holds for
// Value.
int Given(TOKEN_VAL token) { return arguments->FindSwitch(token, nullptr); }

// The value of a switch, or null when it was not given.
const char* Value(TOKEN_VAL token) {
  PARAM_ENTRY e;
  if (!arguments->FindSwitch(token, &e)) return nullptr;
  // A flag has a null value and is answered as "", so that null keeps the single meaning "not
  // given". The text belongs to arguments and must not be freed.
  return e.value ? e.value : "";
}

// Copies text into a buffer of size bytes; 0 (buffer unchanged) when it does not fit.
int CopyFit(char* out, std::size_t size, const std::string& text) {
  // Equal sizes are refused too, because the terminator needs a byte: 8 characters need a buffer
  // of 9. Refusing rather than cutting avoids a shortened path that names something else.
  if (text.size() >= size) return 0;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}

// The caller owns the copy and releases it with OrvelLocalFree; null when there is no memory.
char* NewCopy(const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(OrvelLocalMalloc(static_cast<unsigned>(n)));
  if (p) std::memcpy(p, text, n);
  return p;
}

std::string WithoutTrailingSemicolons(const char* value) {
  std::string s = value;
  while (!s.empty() && s.back() == ';') s.pop_back();
  return s;
}

std::string Upper(const char* text) {
  std::string s = text;
  for (char& c : s) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return s;
}

// Without a user interface the answer is Cancel, so a question nobody can see counts as declined;
// ReadParameters then answers 0 if there are unusable switches.
int Box(const char* text, const char* caption, int style) {
  UiPort* ui = ActiveUi();
  return ui ? ui->ShowMessageBox(true, text, caption, style) : UI_IDCANCEL;
}

void SetOutputFlags() {
  flags.extended_errors = Given(TOKEN_EXTERROR);
  flags.print_report = Given(TOKEN_PRINTOUT);
  flags.quiet = Given(TOKEN_QUIET) || Given(TOKEN_Q);
  flags.big_beep = Given(TOKEN_BIGBEEP);
  // "/BIGBEEP" implies the ordinary beep as well.
  flags.beep = Given(TOKEN_BEEP) || Given(TOKEN_BIGBEEP);
  flags.network_volume = Given(TOKEN_NETVOL);
  flags.use_repair_db = 1;
  flags.direct_dir_access = 1;
  flags.companion_check = Given(TOKEN_NOCOMPAN) ? 0 : 1;
}

// Without "/D=", or when its list is refused, directories_to_scan keeps what it held.
void SetStartPoints() {
  const char* d = Value(TOKEN_D);
  if (d && !CopyFit(directories_to_scan, sizeof directories_to_scan, WithoutTrailingSemicolons(d)))
    refused.push_back("/D=");
}

void SetIgnoreList() {
  const char* ignore = Value(TOKEN_IGNORE);
  std::string list = kRecycled;
  // The recycled directory stays at the front of the list: "/IGNORE=D:\TMP" gives
  // "C:\RECYCLED;D:\TMP".
  if (ignore && !CopyFit(directories_to_ignore, sizeof directories_to_ignore, list + ignore)) {
    refused.push_back("/IGNORE=");
    // Clearing ignore makes the line below write the built-in list, just as if the switch had not
    // been given.
    ignore = nullptr;
  }
  if (!ignore) CopyFit(directories_to_ignore, sizeof directories_to_ignore, list);
}

void SetExcludeFile() {
  // A named file takes precedence over the bare "/EXCLUDE", which selects the default name in the
  // database directory. With neither, the stored name stays.
  if (const char* name = Value(TOKEN_EXCLUDE_FILE)) {
    if (!CopyFit(exclude_filename, sizeof exclude_filename, name)) refused.push_back("/EXCLUDE=");
  } else if (Given(TOKEN_EXCLUDE)) {
    if (!CopyFit(exclude_filename, sizeof exclude_filename,
                 std::string(DatabaseDirectory()) + kDefaultExclude))
      refused.push_back("/EXCLUDE");
  }
}

// "/REPORT=" or "/REPORT"; a copy that cannot be had means no report file.
void SetReport() {
  // The name may be left from an earlier call, since both ReadParameters and
  // ReadNonMaskableParameters come here. Pointer and flag are cleared before the new copy is
  // tried.
  OrvelLocalFree(report_filename);
  report_filename = nullptr;
  flags.report_to_file = 0;
  const char* name = Value(TOKEN_REPORT_FILE);
  if (!name && Given(TOKEN_REPORT)) name = kDefaultReport;
  if (name) {
    report_filename = NewCopy(name);
    flags.report_to_file = report_filename != nullptr;
  }
}

void SetRepairName() {
  const char* rd = Value(TOKEN_RD);
  std::string name = rd ? rd : kDefaultRepair;
  if (name.find('.') == std::string::npos) name += ".SNR";
  if (!CopyFit(RepairName, sizeof RepairName, InstalledPlace(name))) {
    refused.push_back("/RD=");
    CopyFit(RepairName, sizeof RepairName, InstalledPlace(kDefaultRepair));
  }
}

// The first of "/SIGN=", "/FS=", "/FPRINT=", "/FF=" names the database; a
// name without a backslash is in the program's directory, unless it is a
// native path of the host (on POSIX one starting with '/'), which stands as
// it is. A name that does
// not fit is refused and the default is used.
void SetFingerprintName() {
  const TOKEN_VAL tokens[] = {TOKEN_SIGN, TOKEN_FS, TOKEN_FPRINT, TOKEN_FF};
  const char* const switch_names[] = {"/SIGN=", "/FS=", "/FPRINT=", "/FF="};
  for (int i = 0; i < 4; ++i) {
    const char* value = Value(tokens[i]);
    if (!value) continue;
    const bool as_given = DbcsStrchr(value, '\\') || IsNativeAbsolutePath(value);
    std::string name = as_given ? std::string(value) : std::string(DatabaseDirectory()) + value;
    if (name.find('.') == std::string::npos) name += ".SNF";
    if (!CopyFit(CRCName, sizeof CRCName, name)) refused.push_back(switch_names[i]);
    // The first switch given settles the matter even if its name was refused; the later synonyms
    // are not tried.
    break;
  }
  // The default applies while no name is set at all. A name stored earlier survives when no switch
  // replaces it.
  if (CRCName[0] == '\0')
    CopyFit(CRCName, sizeof CRCName, std::string(DatabaseDirectory()) + kDefaultFingerprint);
  if (std::strchr(CRCName, '.') == nullptr) CopyFit(CRCName, sizeof CRCName, std::string(CRCName) + ".SNF");
}

void FreeExtensions() {
  // Taken by reference, so that the slots themselves become null and a second call does not free
  // them twice.
  for (char*& e : EXE_extensions) {
    OrvelLocalFree(e);
    e = nullptr;
  }
}

// Appends a pattern; 0 when the list is full or no memory.
int AddExtension(int& count, const std::string& pattern) {
  // One slot is held back, so count stops at EXE_EXTENSION_SLOTS - 1.
  if (count >= EXE_EXTENSION_SLOTS - 1) return 0;
  char* copy = NewCopy(Upper(pattern.c_str()).c_str());
  if (!copy) return 0;
  EXE_extensions[count++] = copy;
  return 1;
}

void SetExtensions() {
  FreeExtensions();
  int count = 0;
  const char* exe = Value(TOKEN_EXE);
  if (!exe) {
    for (const char* e : kDefaultExtensions) AddExtension(count, e);
    return;
  }
  std::string list = exe;
  // The closing ";" lets the loop find the last pattern like the others: "COM;EXE" becomes
  // "COM;EXE;" and is cut at 3 and 7.
  if (list.empty() || list.back() != ';') list += ';';
  std::size_t from = 0;
  for (std::size_t semi; (semi = list.find(';', from)) != std::string::npos; from = semi + 1) {
    // On failure the patterns added so far stay in use, and the switch is reported.
    if (!AddExtension(count, list.substr(from, semi - from))) {
      refused.push_back("/EXE=");
      return;
    }
  }
}

std::uint16_t RepairBytes(TOKEN_VAL token) {
  const char* v = Value(token);
  const std::uint16_t n = v ? SwitchNumber(v) : 0;
  // 16 stands in for a missing switch, a value without digits and an explicit 0.
  return n ? n : 16;
}

void SetDefaultKey() {
  const char* profile = arguments->ProfileName();
  if (!profile) return;
  char value[PROFILE_VALUE_MAX + 1];
  // An absent or empty key leaves default_signature_key as it was.
  if (GetProfileValue(profile, "sentrine", kDefaultKeyName, value, sizeof value) == 0) return;
  if (!CopyFit(default_signature_key, sizeof default_signature_key, Upper(value)))
    refused.push_back(kDefaultKeyName);
}

// REQUIREAUTH of the profile: 1 or 0; any other value is refused and the
// setting stays as it was.
void SetRequireAuthenticated() {
  const char* profile = arguments->ProfileName();
  if (!profile) return;
  char value[PROFILE_VALUE_MAX + 1];
  if (GetProfileValue(profile, "sentrine", kRequireAuthName, value, sizeof value) == 0) return;
  if (std::strcmp(value, "1") == 0 || std::strcmp(value, "0") == 0)
    require_authenticated = value[0] == '1';
  else
    refused.push_back(kRequireAuthName);
}

// "/NOSTRONG", or the profile's NOSTRONG set to 1 (or yes).
void SetStrongDigest() {
  strong_digest = Given(TOKEN_NOSTRONG) ? 0 : 1;
  const char* profile = arguments->ProfileName();
  char value[PROFILE_VALUE_MAX + 1];
  if (strong_digest && profile && GetProfileValue(profile, "sentrine", "NOSTRONG", value, sizeof value) != 0)
    strong_digest = Upper(value) == "1" || Upper(value) == "YES" ? 0 : 1;
}

// Unrecognised and refused switches, joined with single blanks; a text longer
// than the limit is cut and ends in "...".
std::string UnusableSwitches() {
  std::string joined;
  for (const char* bad = arguments->GetFirstBadSwitch(); bad; bad = arguments->GetNextBadSwitch()) {
    if (!joined.empty()) joined += ' ';
    joined += bad;
  }
  for (const std::string& r : refused) {
    if (!joined.empty()) joined += ' ';
    joined += r;
  }
  // 216 characters plus the three dots make exactly 219.
  if (joined.size() > kJoinedLimit) joined = joined.substr(0, kJoinedLimit - 3) + "...";
  return joined;
}

}  // namespace

// Reads an optional sign and leading digits, and stops at the first other character: "5x" gives 5,
// "abc" gives 0. Masking at each step keeps the sum small and wraps at 65536, so "70000" gives
// 4464 and "-1" gives 65535.
unsigned short SwitchNumber(const char* value) {
  const char* p = value;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  unsigned long n = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    n = (n * 10 + static_cast<unsigned long>(*p - '0')) & 0xFFFFu;
  if (negative) n = (0x10000u - n) & 0xFFFFu;
  return static_cast<unsigned short>(n);
}

// Ends the process with status 0, so callers need no path for a return.
[[noreturn]] void DisplayHelp() { std::exit(0); }

int ReadIntegrityCheckParameters() {
  // Failure still answers 1 here and leaves the settings untouched; ReadParameters is the one that
  // answers 0 for it.
  if (!BuildArguments()) return 1;
  if (Given(TOKEN_HELP)) DisplayHelp();
  do_memory_scan = Given(TOKEN_NM) ? 0 : 1;
  flags.extended_errors = Given(TOKEN_EXTERROR);
  debug_flag = Given(TOKEN_DEBUG);
  return 1;
}

int ReadParameters() {
  if (!BuildArguments()) return 0;
  refused.clear();
  std::memset(ExecutionOrder, 0, sizeof ExecutionOrder);
  std::memcpy(ExecutionOrder, "COMEXEBAT", 9);
  LoadSearchPath(Path, sizeof Path);
  if (Given(TOKEN_IVN)) Box(" Internal Version 1.43", "WSENTR32", UI_MB_OK);
  subfunction = Given(TOKEN_CREATE) ? SUBFUNCTION_CREATE : SUBFUNCTION_VERIFY;
  programs_by_content = Given(TOKEN_EXECFILES);

  SetOutputFlags();
  flags.no_partition = Given(TOKEN_NOPART);
  flags.no_boot = Given(TOKEN_NOBOOT);
  flags.turbo = Given(TOKEN_TURBO) || !Given(TOKEN_NT);

  SetDefaultKey();
  SetRequireAuthenticated();
  SetStrongDigest();
  flags.no_password = Given(TOKEN_NOPSW);
  if (flags.no_password) CopyFit(Password, sizeof Password, default_signature_key);

  if (const char* n = Value(TOKEN_N)) {
    unsigned step = SwitchNumber(n) & 0xFFu;
    flags.sample_step = static_cast<std::uint16_t>(step == 0 ? 1 : step > 9 ? 9 : step);
  }
  SetFingerprintName();
  SetStartPoints();
  SetIgnoreList();
  SetExcludeFile();
  if (subfunction == SUBFUNCTION_CREATE) SetExtensions();
  r_start = RepairBytes(TOKEN_START);
  r_end = RepairBytes(TOKEN_END);
  r_entry = RepairBytes(TOKEN_ENTRY);
  if (const char* x = Value(TOKEN_X)) {
    if (!CopyFit(Password, sizeof Password, Upper(x))) refused.push_back("/X=");
  }
  flags.signature_mode = Given(TOKEN_SIZES)      ? SIGN_SIZES
                         : Given(TOKEN_WHOLESUM) ? SIGN_WHOLE_SUM
                         : Given(TOKEN_DES)      ? SIGN_DES
                                                 : SIGN_CHECKSUM;
  SetReport();
  SetRepairName();

  const std::string unusable = UnusableSwitches();
  if (!unusable.empty() && Box(unusable.c_str(), Msg(kMsgUnknownSwitches), UI_MB_OKCANCEL) == UI_IDCANCEL)
    return 0;
  return 1;
}

int ReadNonMaskableParameters() {
  if (!BuildArguments()) return 1;
  SetOutputFlags();
  // The stored flags are combined by "or": a switch can turn the skipping on, but its absence does
  // not turn it off.
  flags.no_partition = flags.no_partition || Given(TOKEN_NOPART);
  flags.no_boot = flags.no_boot || Given(TOKEN_NOBOOT);
  if (const char* d = Value(TOKEN_D)) {
    // A list too long for the setting is refused and the stored one stays,
    // so no drive is dropped and there is nothing to warn about.
    if (WithoutTrailingSemicolons(d).size() < sizeof directories_to_scan) CheckDrives(directories_to_scan, d);
    // Must follow the check above, which compares against the stored list that this call
    // overwrites.
    SetStartPoints();
  }
  SetIgnoreList();
  SetExcludeFile();
  SetReport();
  SetRepairName();
  return 1;
}

// Compares the first letter of each stored entry with the requested text. With "C:\;D:\" stored
// and "D:\" requested, C is not found and gives the warning. It appears once, for the first such
// drive, and changes no setting.
void CheckDrives(const char* stored, const char* requested) {
  for (const char* entry = stored;; ++entry) {
    const char letter = entry[0];
    if (letter != '\0' && letter != ';' && !strichr(requested, static_cast<unsigned char>(letter))) {
      const char* text = Msg(kMsgDriveLeftOut);
      char warning[512];
      // The message serves as a format string, so it is used as one after its insertions are found
      // to match a single character. Otherwise it is shown as it stands, without the letter.
      if (InsertionsMatch(text, std::strlen(text), "c")) {
        std::snprintf(warning, sizeof warning, text, letter);
        text = warning;
      }
      Box(text, Msg(kMsgDriveList), UI_MB_OK);
      return;
    }
    // Stops on the ";", and the loop's ++entry then steps to the next entry's first letter.
    entry = std::strchr(entry, ';');
    if (!entry) return;
  }
}
