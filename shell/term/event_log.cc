#include "shell/term/event_log.h"

#include <syslog.h>

#include <cstdio>

#include "shell/term/safe_text.h"

namespace {

EventSink sink_for_tests = nullptr;

// What the findings' identifiers stand for (the codes 6000 to 6005).
const char* Description(unsigned long id) {
  switch (id) {
    case 0x80001770UL: return "changed file, can be repaired";
    case 0x80001771UL: return "changed file, cannot be repaired";
    case 0x80001772UL: return "new file";
    case 0x80001773UL: return "deleted file";
    case 0x80001774UL: return "hidden companion file";
    case 0x80001775UL: return "changed system sector";
    default: return "finding";
  }
}

void Syslog(int priority, const std::string& text) {
  static bool opened = false;
  if (!opened) {
    openlog("sentrine", LOG_PID, LOG_USER);
    opened = true;
  }
  // The text is an argument, never the format.
  syslog(LOG_USER | priority, "%s", text.c_str());
}

}  // namespace

int EventPriority(unsigned long id) {
  switch ((id >> 30) & 3) {
    case 2: return LOG_WARNING;
    case 3: return LOG_ERR;
    default: return LOG_INFO;
  }
}

std::string EventText(unsigned long id, const char* text) {
  char head[64];
  std::snprintf(head, sizeof head, "event 0x%08lX (%lu): ", id & 0xFFFFFFFFUL, id & 0xFFFFUL);
  return std::string(head) + Description(id) + ": " + SafeText(text);
}

void WriteEvent(unsigned long id, const char* text) {
  (sink_for_tests ? sink_for_tests : Syslog)(EventPriority(id), EventText(id, text));
}

void SetEventSinkForTests(EventSink sink) { sink_for_tests = sink; }
