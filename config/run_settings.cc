/*
 * Defines the run-setting globals with their starting values, and decides where data files go: a
 * name without a directory is put into database_dir once that is set.
 */
#include "config/run_settings.h"

DOSParameters* arguments = nullptr;

int subfunction = SUBFUNCTION_VERIFY;
int do_memory_scan = 1;
int debug_flag = 0;
int read_threads = 0;
int programs_by_content = 0;
int strong_digest = 1;

char CRCName[PATH_BUFFER];
char RepairName[PATH_BUFFER];
char Password[PASSWORD_BUFFER];
char directories_to_scan[DIR_LIST_BUFFER];
char directories_to_ignore[DIR_LIST_BUFFER];
char exclude_filename[PATH_BUFFER];
char* report_filename = nullptr;
char* EXE_extensions[EXE_EXTENSION_SLOTS];
char ExecutionOrder[EXECUTION_ORDER_SLOTS * 3];
char Path[SEARCH_PATH_BUFFER];
std::uint16_t r_start = 0, r_end = 0, r_entry = 0;

const char* const BUILTIN_SIGNATURE_KEY = "SENTRINE2DEFAULT";
char default_signature_key[PASSWORD_BUFFER] = "SENTRINE2DEFAULT";
int require_authenticated = 0;

char selfpath[PATH_BUFFER];
char database_dir[PATH_BUFFER];

const char* DatabaseDirectory() { return database_dir[0] ? database_dir : selfpath; }

std::string InstalledPlace(const std::string& name) {
  const bool has_directory = name.find_first_of("\\/:") != std::string::npos;
  // With database_dir "C:\data\", "a.dat" becomes "C:\data\a.dat", while "sub/a.dat" and "C:a.dat"
  // stay as given. An empty name stays empty; joined, it would turn into the bare directory.
  if (!database_dir[0] || has_directory || name.empty()) return name;
  return std::string(database_dir) + name;
}
