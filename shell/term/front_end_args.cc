#include "shell/term/front_end_args.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "msgfile/messages.h"

FrontEndArgs TakeFrontEndArgs(int argc, const char* const* argv) {
  FrontEndArgs out;
  static const char kJson[] = "/json=";
  const size_t json_length = sizeof kJson - 1;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i] ? argv[i] : "";
    if (i > 0 && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
      out.help = true;
    } else if (i > 0 && std::strcmp(a, "--version") == 0) {
      out.version = true;
    } else if (i > 0 && strncasecmp(a, kJson, json_length) == 0) {
      out.json = true;
      out.json_file = a + json_length;
    } else if (i > 0 && strncasecmp(a, "/wait=", 6) == 0) {
      out.wait = true;
      out.wait_text = a + 6;
    } else {
      out.argv.push_back(a);
    }
  }
  return out;
}

bool WaitSeconds(const std::string& text, int* seconds) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 86400) return false;
  *seconds = value;
  return true;
}

std::string VersionText() {
  char text[64];
  std::snprintf(text, sizeof text, "sentrine (Sentrine II) %d.%02d\n", PROGRAM_VERSION_MAJOR,
                PROGRAM_VERSION_MINOR);
  return text;
}
