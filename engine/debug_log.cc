/*
 * Opens, appends and closes on every call; the truncating mode is given up only after an open has
 * succeeded.
 */
#include "engine/debug_log.h"

#include <cstring>

#include "platform/stdio_file.h"

static int first_call = 1;

void DDebug(const char* text) {
  std::FILE* f = PlatformFopen("DEBUG.DAT", first_call ? "wb" : "ab");
  if (!f) return;
  first_call = 0;
  PlatformFwrite(text, 1, std::strlen(text), f);
  PlatformFwrite("\r\n", 1, 2, f);
  PlatformFclose(f);
}

void ResetDebugLog() { first_call = 1; }
