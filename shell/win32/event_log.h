// Entries in the system event log, through one program-wide object whose
// source is registered on the machine outside the program.
#pragma once

#include <windows.h>

// The ADVAPI32 calls the event log makes: the real ones, or a test's.
struct EventLogCalls {
  HANDLE(WINAPI* register_source)(LPCSTR server, LPCSTR source);
  BOOL(WINAPI* deregister_source)(HANDLE source);
  BOOL(WINAPI* report)
  (HANDLE source, WORD type, WORD category, DWORD id, PSID user, WORD count, DWORD data_size, LPCSTR* strings,
   LPVOID data);
  BOOL(WINAPI* user_name)(LPSTR name, LPDWORD size);
  BOOL(WINAPI* lookup_account)
  (LPCSTR system, LPCSTR account, PSID sid, LPDWORD sid_size, LPSTR domain, LPDWORD domain_size,
   PSID_NAME_USE use);
  DWORD(WINAPI* sid_length)(UCHAR sub_authorities);
  DWORD(WINAPI* last_error)();
};

// The system's own calls.
const EventLogCalls& SystemEventLogCalls();

class CEventLog {
 public:
  CEventLog(WORD category, const char* source, const EventLogCalls& calls = SystemEventLogCalls());
  ~CEventLog();
  // One entry; category 0 means the default one. The entry type follows
  // from the two severity bits at the top of id.
  void ReportAnEvent(DWORD id, WORD category, WORD count, LPCSTR* strings);

  HANDLE source;     // null when the source could not be registered
  DWORD last_error;  // of the last failing call; 0 after registration
  WORD default_category;

 private:
  const EventLogCalls& calls_;
};

// The entry type for an identifier's severity bits.
WORD EventTypeOf(DWORD id);

// The category of every entry the program writes.
const WORD EVENT_CATEGORY = 6;
// One entry with text as its only insertion string, category 6, on the
// program's event log.
void LogEvent(DWORD id, const char* text);
