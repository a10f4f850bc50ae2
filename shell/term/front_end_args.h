// Arguments the terminal program takes for itself before the switch parser
// sees the command line: the GNU-style options ("--help", "-h", "--version",
// "--password-file=FILE", "--config=FILE", "--accept-all", "--yes") and
// "/JSON=FILE", "/WAIT=SECONDS" and "--image=FILE" or "/IMAGE=FILE" (any
// letter case), which are removed so
// that the switch table stays that of the window program. "--config=FILE" is passed on as
// "/INI=FILE". Any other argument that starts with "--" is refused: the
// switch parser would take it for a plain word and the run would go on as if
// it had not been given.
#pragma once

#include <list>
#include <string>
#include <vector>

struct FrontEndArgs {
  FrontEndArgs() = default;
  FrontEndArgs(FrontEndArgs&&) = default;  // argv keeps pointing into made_
  FrontEndArgs(const FrontEndArgs&) = delete;
  FrontEndArgs& operator=(const FrontEndArgs&) = delete;

  bool help = false;     // "--help" or "-h"
  bool version = false;  // "--version"
  bool json = false;
  std::string json_file;  // the value of the last "/JSON="
  bool wait = false;
  std::string wait_text;  // the value of the last "/WAIT="
  bool password_file_given = false;
  std::string password_file;  // the value of the last "--password-file="
  bool accept_all = false;    // "--accept-all": take every finding of this run
  bool yes = false;           // "--yes": without a terminal, the confirmation is given
  // One line for each argument refused, as "unrecognized option '--init'".
  std::vector<std::string> refused;
  bool image = false;
  std::string image_file;         // the value of the last "--image=" or "/IMAGE="
  std::vector<const char*> argv;  // the others, argv[0] first, for the parser

 private:
  friend FrontEndArgs TakeFrontEndArgs(int argc, const char* const* argv);
  std::list<std::string> made_;  // arguments made here ("/INI=FILE"); argv points into them
};

FrontEndArgs TakeFrontEndArgs(int argc, const char* const* argv);

// The seconds of a "/WAIT=" value: decimal digits only, at most 86400 (a
// day). False for anything else.
bool WaitSeconds(const std::string& text, int* seconds);

// "sentrine (Sentrine II) 1.05" and a line feed.
std::string VersionText();
