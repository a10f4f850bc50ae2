#include <cstring>

#include "config/command_line.h"
#include "config/dos_parameters.h"
#include "config/profile_file.h"
#include "config/run_settings.h"

void ResetConfigForTests() {
  delete arguments;
  arguments = nullptr;
  flags = InitialFlags();
  subfunction = SUBFUNCTION_VERIFY;
  do_memory_scan = 1;
  read_threads = 0;
  programs_by_content = 0;
  strong_digest = 1;
  debug_flag = 0;
  CRCName[0] = RepairName[0] = '\0';
  std::memset(Password, 0, sizeof Password);
  directories_to_scan[0] = directories_to_ignore[0] = exclude_filename[0] = '\0';
  OrvelLocalFree(report_filename);
  report_filename = nullptr;
  for (char*& e : EXE_extensions) {
    OrvelLocalFree(e);
    e = nullptr;
  }
  std::memset(ExecutionOrder, 0, sizeof ExecutionOrder);
  Path[0] = '\0';
  r_start = r_end = r_entry = 0;
  std::strcpy(default_signature_key, BUILTIN_SIGNATURE_KEY);
  require_authenticated = 0;
  selfpath[0] = '\0';
  database_dir[0] = '\0';
  SetProcessCommandLine("");
  SetProfileReader(nullptr);
}
