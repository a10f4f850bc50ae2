// The message compiler: turns the UTF-8 message source into "MESSAGES.DRV"
// and records the check value of every program that will use the file.
//
//   msgc SOURCE OUTPUT [NAME=PROGRAM_FILE]...
//   msgc --ids SOURCE HEADER      the header of named message numbers
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "message_source.h"
#include "msgfile/message_writer.h"
#include "msgfile/program_check.h"

namespace {

// Reads and parses the source; 0 after telling why not.
int ReadSource(const std::string& path, MessageFileContents* contents, std::vector<MessageName>* names) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "msgc: cannot read %s\n", path.c_str());
    return 0;
  }
  std::stringstream source;
  source << in.rdbuf();
  std::string error;
  if (!ParseMessageSource(source.str(), contents, &error, names)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 0;
  }
  return 1;
}

// Written beside the target and renamed, so a failed run leaves no
// half-written file that a build would take as current.
int WriteWhole(const std::string& path, const std::string& bytes) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::remove(partial.c_str());
      std::fprintf(stderr, "msgc: cannot write %s\n", partial.c_str());
      return 0;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "msgc: cannot replace %s\n", path.c_str());
    return 0;
  }
  return 1;
}

// The header of message names; left untouched when it already says the
// same, so that what includes it is not rebuilt.
int WriteIds(const std::string& source_path, const std::string& header_path) {
  MessageFileContents contents;
  std::vector<MessageName> names;
  if (!ReadSource(source_path, &contents, &names)) return 1;
  const std::string header = MessageIdsHeader(names);
  std::ifstream old(header_path, std::ios::binary);
  std::stringstream current;
  current << old.rdbuf();
  if (old && current.str() == header) return 0;
  return WriteWhole(header_path, header) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--ids") return WriteIds(argv[2], argv[3]);
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: msgc SOURCE OUTPUT [NAME=PROGRAM_FILE]...\n       msgc --ids SOURCE HEADER\n");
    return 2;
  }
  const std::string source_path = argv[1], output_path = argv[2];
  MessageFileContents contents;
  if (!ReadSource(source_path, &contents, nullptr)) return 1;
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
  return WriteWhole(output_path, image) ? 0 : 1;
}
