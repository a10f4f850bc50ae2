/*
 * Decides where messages and databases live by looking for MESSAGES.DRV, first beside the program,
 * then in the data directory relative to it. If neither place has it, the answer is the default
 * layout: not installed, with empty directories.
 */
#include "shell/term/install_layout.h"

#include <sys/stat.h>

#include <cstdlib>

#ifndef SENTRINE_DATA_FROM_BIN
#error "the build gives SENTRINE_DATA_FROM_BIN"
#endif
#ifndef SENTRINE_STATE_DIR
#error "the build gives SENTRINE_STATE_DIR"
#endif

namespace {

bool IsFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts as one.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

InstallLayout FindInstallLayout(const std::string& program_dir, const char* data_from_bin,
                                const char* state_directory, const char* default_state_dir) {
  InstallLayout layout;
  const std::string own = WithSlash(program_dir);
  if (IsFile(own + "MESSAGES.DRV")) return layout;
  const std::string data = WithSlash(own + data_from_bin);
  if (!IsFile(data + "MESSAGES.DRV")) return layout;
  layout.installed = true;
  layout.messages_dir = data;
  // systemd joins several state directories with ':'; the first is the
  // service's own.
  std::string state = state_directory ? state_directory : "";
  // Without a ':' the whole string is kept; "/a:/b" gives "/a". An unset variable or an empty
  // first entry leaves state empty, and the default is taken.
  state = state.substr(0, state.find(':'));
  layout.database_dir = WithSlash(state.empty() ? std::string(default_state_dir) : state);
  return layout;
}

InstallLayout ProgramInstallLayout(const std::string& program_dir) {
  return FindInstallLayout(program_dir, SENTRINE_DATA_FROM_BIN, std::getenv("STATE_DIRECTORY"),
                           SENTRINE_STATE_DIR);
}
