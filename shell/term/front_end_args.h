// Arguments the terminal program takes for itself before the switch parser
// sees the command line: the GNU-style "--help", "-h" and "--version", and
// "/JSON=FILE" and "--image=FILE" or "/IMAGE=FILE" (any letter case), which
// are removed so that the switch table stays that of the window program.
#pragma once

#include <string>
#include <vector>

struct FrontEndArgs {
  bool help = false;     // "--help" or "-h"
  bool version = false;  // "--version"
  bool json = false;
  std::string json_file;  // the value of the last "/JSON="
  bool image = false;
  std::string image_file;         // the value of the last "--image=" or "/IMAGE="
  std::vector<const char*> argv;  // the others, argv[0] first, for the parser
};

FrontEndArgs TakeFrontEndArgs(int argc, const char* const* argv);

// "sentrine (Sentrine II) 1.05" and a line feed.
std::string VersionText();
