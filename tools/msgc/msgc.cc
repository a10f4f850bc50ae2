// The message compiler: turns the UTF-8 message source into "MESSAGES.DRV"
// and records the check value of every program that will use the file.
//
//   msgc SOURCE OUTPUT [NAME=PROGRAM_FILE]...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "message_source.h"
#include "msgfile/message_writer.h"
#include "msgfile/program_check.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: msgc SOURCE OUTPUT [NAME=PROGRAM_FILE]...\n");
    return 2;
  }
  const std::string source_path = argv[1], output_path = argv[2];
  std::ifstream in(source_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "msgc: cannot read %s\n", source_path.c_str());
    return 1;
  }
  std::stringstream source;
  source << in.rdbuf();

  MessageFileContents contents;
  std::string error;
  if (!ParseMessageSource(source.str(), &contents, &error)) {
    std::fprintf(stderr, "%s: %s\n", source_path.c_str(), error.c_str());
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
      std::fprintf(stderr, "msgc: expected NAME=PROGRAM_FILE, found %s\n", arg.c_str());
      return 2;
    }
    MessageCheckEntry entry;
    entry.name = arg.substr(0, eq);
    const std::string program = arg.substr(eq + 1);
    if (!ComputeProgramCheck(program.c_str(), &entry.value)) {
      std::fprintf(stderr, "msgc: cannot read the program %s\n", program.c_str());
      return 1;
    }
    contents.checks.push_back(entry);
  }
  const std::string image = BuildMessageFile(contents);
  if (image.empty()) {
    std::fprintf(stderr, "msgc: a program name is empty or longer than 254 bytes\n");
    return 1;
  }
  // Written beside the target and renamed, so a failed run leaves no
  // half-written file that a build would take as current.
  const std::string partial = output_path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
      std::remove(partial.c_str());
      std::fprintf(stderr, "msgc: cannot write %s\n", partial.c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), output_path.c_str()) != 0) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "msgc: cannot replace %s\n", output_path.c_str());
    return 1;
  }
  return 0;
}
