/*
 * Turns a finding's identifier and item into one syslog entry: the identifier's bits give priority
 * and code, and the finding groups supply the wording. WriteEvent hands the result to the test
 * sink if one is set, otherwise to syslog, provided the socket exists.
 */
#include "shell/term/event_log.h"

#include <sys/stat.h>
#include <syslog.h>

#include <cstdio>

#include "engine/finding_groups.h"
#include "shell/term/safe_text.h"

namespace {

EventSink sink_for_tests = nullptr;
const char* syslog_socket = "/dev/log";

bool SyslogSocketExists() {
  struct stat st;
  return stat(syslog_socket, &st) == 0 && S_ISSOCK(st.st_mode);
}

// What a finding's identifier stands for.
const char* Description(unsigned long id) {
  const FindingGroup* g = FindingGroupOfEvent(id);
  // An identifier outside the groups still gets a word, so the entry is never built from a null
  // pointer.
  return g ? g->description : "finding";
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
  // The mask drops anything above bit 31 where unsigned long is wider: 0x80001770 gives 2, a
  // warning.
  switch ((id >> 30) & 3) {
    case 2: return LOG_WARNING;
    case 3: return LOG_ERR;
    default: return LOG_INFO;
  }
}

std::string EventText(unsigned long id, const char* text) {
  char head[160];
  // Cut to 32 bits so that eight hex digits suffice; the low 16 bits of 0x80001770 are 0x1770,
  // code 6000.
  const unsigned long event = id & 0xFFFFFFFFUL, code = id & 0xFFFFUL;
  std::snprintf(head, sizeof head,
                "[sentrine@32473 source=\"Tarnwickware\" category=\"6\" eventID=\"0x%08lX\" code=\"%lu\"] "
                "event 0x%08lX (%lu): ",
                event, code, event, code);
  return std::string(head) + Description(id) + ": " + SafeText(text);
}

int WriteEvent(unsigned long id, const char* text) {
  if (sink_for_tests) {
    sink_for_tests(EventPriority(id), EventText(id, text));
    return 1;
  }
  // Without the socket syslog(3) drops every entry without a word.
  if (!SyslogSocketExists()) return 0;
  Syslog(EventPriority(id), EventText(id, text));
  return 1;
}

void SetSyslogSocketForTests(const char* path) { syslog_socket = path ? path : "/dev/log"; }

void SetEventSinkForTests(EventSink sink) { sink_for_tests = sink; }
