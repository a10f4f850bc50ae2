#include "shell/term/front_end_args.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "msgfile/messages.h"

FrontEndArgs TakeFrontEndArgs(int argc, const char* const* argv) {
  FrontEndArgs out;
  static const char kJson[] = "/json=";
  const size_t json_length = sizeof kJson - 1;
  static const char kImage[] = "/image=", kLongImage[] = "--image=";
  const size_t image_length = sizeof kImage - 1, long_image_length = sizeof kLongImage - 1;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i] ? argv[i] : "";
    if (i > 0 && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
      out.help = true;
    } else if (i > 0 && std::strcmp(a, "--version") == 0) {
      out.version = true;
    } else if (i > 0 && strncasecmp(a, kJson, json_length) == 0) {
      out.json = true;
      out.json_file = a + json_length;
    } else if (i > 0 && strncasecmp(a, kImage, image_length) == 0) {
      out.image = true;
      out.image_file = a + image_length;
    } else if (i > 0 && strncasecmp(a, kLongImage, long_image_length) == 0) {
      out.image = true;
      out.image_file = a + long_image_length;
    } else {
      out.argv.push_back(a);
    }
  }
  return out;
}

std::string VersionText() {
  char text[64];
  std::snprintf(text, sizeof text, "sentrine (Sentrine II) %d.%02d\n", PROGRAM_VERSION_MAJOR,
                PROGRAM_VERSION_MINOR);
  return text;
}
