/*
 * Writes entries to the system event log under the current user's identity. One static CEventLog
 * registers the source at start-up; LogEvent goes through it, and each report looks the user's SID
 * up afresh. The ADVAPI32 calls run through a table of function pointers, so a test can put its
 * own in place.
 */
#include "shell/win32/event_log.h"

#include <cstdlib>

namespace {

const char kEventSource[] = "Tarnwickware";

// The current user's security identifier, in a malloc'd buffer, or null.
PSID UserSid(const EventLogCalls& calls, DWORD* last_error) {
  char user[260];
  DWORD user_size = sizeof user;
  if (!calls.user_name(user, &user_size)) return nullptr;
  // The first try has room for two sub-authorities; a longer SID fails with
  // ERROR_INSUFFICIENT_BUFFER and leaves the size it needs in sid_size, which the single retry
  // allocates.
  DWORD sid_size = calls.sid_length(2);
  PSID sid = std::malloc(sid_size);
  char domain[260];
  DWORD domain_size = sizeof domain;
  SID_NAME_USE use;
  if (sid && calls.lookup_account(nullptr, user, sid, &sid_size, domain, &domain_size, &use)) return sid;
  DWORD error = calls.last_error();
  std::free(sid);
  sid = nullptr;
  if (error == ERROR_INSUFFICIENT_BUFFER) {
    sid = std::malloc(sid_size);
    // The failed lookup may have overwritten this with the size it wanted, so it is set back to
    // the real buffer size.
    domain_size = sizeof domain;
    if (sid && calls.lookup_account(nullptr, user, sid, &sid_size, domain, &domain_size, &use)) return sid;
    error = calls.last_error();
    std::free(sid);
    sid = nullptr;
  }
  *last_error = error;
  return nullptr;
}

}  // namespace

const EventLogCalls& SystemEventLogCalls() {
  // A function-local static is built on first use, so the table is ready even for event_log, which
  // is constructed before WinMain.
  static const EventLogCalls calls = {RegisterEventSourceA, DeregisterEventSource, ReportEventA, GetUserNameA,
                                      LookupAccountNameA,   GetSidLengthRequired,  GetLastError};
  return calls;
}

WORD EventTypeOf(DWORD id) {
  // The shift leaves the top two bits: 0x80001772 gives 2, a warning, while 0x40001770 gives 1 and
  // falls to the default.
  switch (id >> 30) {
    case 2: return EVENTLOG_WARNING_TYPE;
    case 3: return EVENTLOG_ERROR_TYPE;
    default: return EVENTLOG_INFORMATION_TYPE;
  }
}

// Only a reference to calls is kept, so the table must outlive the object.
CEventLog::CEventLog(WORD category, const char* source_name, const EventLogCalls& calls)
    : source(nullptr), last_error(0), default_category(category), calls_(calls) {
  source = calls_.register_source(nullptr, source_name);
  last_error = source ? 0 : calls_.last_error();
}

CEventLog::~CEventLog() {
  if (source) calls_.deregister_source(source);
}

void CEventLog::ReportAnEvent(DWORD id, WORD category, WORD count, LPCSTR* strings) {
  if (category == 0) category = default_category;
  // A null SID doesn't stop the entry; it is written without a user. A lookup error stays in
  // last_error unless the report fails too and replaces it.
  PSID sid = UserSid(calls_, &last_error);
  if (!calls_.report(source, EventTypeOf(id), category, id, sid, count, 0, strings, nullptr))
    last_error = calls_.last_error();
  std::free(sid);
}

// The program's one event log, from before WinMain until the process ends.
static CEventLog event_log(EVENT_CATEGORY, kEventSource);

void LogEvent(DWORD id, const char* text) {
  LPCSTR strings[1] = {text};
  event_log.ReportAnEvent(id, EVENT_CATEGORY, 1, strings);
}
