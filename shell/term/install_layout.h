// Where the terminal program finds its message file and keeps its databases.
//
// A program with "MESSAGES.DRV" beside it runs from its build (or from a
// directory of its own): everything is in the program's directory. An
// installed program has its message file in the data directory of its
// prefix (bin/sentrine with share/sentrine/MESSAGES.DRV, found relative to
// the program, so a moved prefix still works) and keeps its databases in the
// state directory: $STATE_DIRECTORY when set (a systemd service with
// StateDirectory=; its first entry), else the directory the build chose
// (/var/lib/sentrine).
#pragma once

#include <string>

struct InstallLayout {
  bool installed = false;
  std::string messages_dir;  // with a trailing '/'; empty when not installed
  std::string database_dir;  // with a trailing '/'; empty when not installed
};

// program_dir: the program's directory with its trailing '/'. data_from_bin:
// the data directory relative to the program's. state_directory: the value
// of STATE_DIRECTORY, or null. default_state_dir: the build's choice.
InstallLayout FindInstallLayout(const std::string& program_dir, const char* data_from_bin,
                                const char* state_directory, const char* default_state_dir);

// The same with this build's directories and the process environment.
InstallLayout ProgramInstallLayout(const std::string& program_dir);
