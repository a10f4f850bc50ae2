/*
 * Sorts the command line into options the front end keeps, lines for refused ones, and arguments
 * passed on in their order. TakeFrontEndArgs tries a chain of tests whose order matters, because
 * the known "--" forms must match before the general refusal. It stores the wait text unchecked;
 * WaitSeconds does the checking.
 */
#include "shell/term/front_end_args.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "msgfile/messages.h"

namespace {

// When a starts with "--name=", *value points at what follows.
bool WithValue(const char* a, const char* name, const char** value) {
  const size_t n = std::strlen(name);
  // Equal first n characters mean a[n] is at worst the terminator. The '=' test keeps
  // "--configure=x" from matching "--config".
  if (std::strncmp(a, name, n) != 0 || a[n] != '=') return false;
  *value = a + n + 1;
  return true;
}

}  // namespace

FrontEndArgs TakeFrontEndArgs(int argc, const char* const* argv) {
  FrontEndArgs out;
  static const char kJson[] = "/json=";
  const size_t json_length = sizeof kJson - 1;
  static const char kImage[] = "/image=", kLongImage[] = "--image=";
  const size_t image_length = sizeof kImage - 1, long_image_length = sizeof kLongImage - 1;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i] ? argv[i] : "";
    const char* value = nullptr;
    if (i == 0) {
      out.argv.push_back(a);
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      out.help = true;
    } else if (std::strcmp(a, "--version") == 0) {
      out.version = true;
    } else if (std::strcmp(a, "--accept-all") == 0) {
      out.accept_all = true;
    } else if (std::strcmp(a, "--yes") == 0) {
      out.yes = true;
    } else if (WithValue(a, "--password-file", &value)) {
      out.password_file_given = true;
      out.password_file = value;
    } else if (WithValue(a, "--config", &value)) {
      // argv holds bare pointers, so the text needs an owner that outlives this loop; a list never
      // moves its elements as it grows.
      out.made_.push_back(std::string("/INI=") + value);
      out.argv.push_back(out.made_.back().c_str());
    } else if (std::strcmp(a, "--password-file") == 0 || std::strcmp(a, "--config") == 0) {
      out.refused.push_back(std::string("option '") + a + "' needs a file: " + a + "=FILE");
    } else if (strncasecmp(a, kLongImage, long_image_length) == 0) {
      // A bare "--image" lacks the '=' and falls to the refusal below.
      out.image = true;
      out.image_file = a + long_image_length;
    } else if (std::strncmp(a, "--", 2) == 0) {
      out.refused.push_back(std::string("unrecognized option '") + a + "'");
    } else if (strncasecmp(a, kJson, json_length) == 0) {
      out.json = true;
      out.json_file = a + json_length;
    } else if (i > 0 && strncasecmp(a, "/wait=", 6) == 0) {
      out.wait = true;
      out.wait_text = a + 6;
    } else if (i > 0 && strncasecmp(a, kImage, image_length) == 0) {
      out.image = true;
      out.image_file = a + image_length;
    } else {
      out.argv.push_back(a);
    }
  }
  return out;
}

bool WaitSeconds(const std::string& text, int* seconds) {
  // Five digits are enough for 86400 and keep value at 99999 or less, so it cannot overflow.
  // Leading zeros count too: "000060" is refused.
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
