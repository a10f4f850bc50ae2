// The event log of the terminal program: syslog(3), facility user, identity
// "sentrine". One entry per finding, its severity bits chosen as the
// priority. The text starts with a structured-data element in the form of
// RFC 5424 that a collector can take apart,
//   [sentrine@32473 source="Tarnwickware" category="6" eventID="0x80001770" code="6000"]
// (the event source and category the window program reports to its event
// log; 32473 is the enterprise number set aside for examples), followed by
// the same identifier, what the finding is and the item.
#pragma once

#include <string>

// The syslog priority for an event identifier: severity bits (the top two)
// 0 and 1 information, 2 warning, 3 error.
int EventPriority(unsigned long id);
// The entry's text: the identifier, what the finding is, and the item made
// safe (a name cannot forge further log lines or carry escape sequences).
std::string EventText(unsigned long id, const char* text);

// Writes one entry. 0 when it cannot be logged because the system has no
// syslog socket.
int WriteEvent(unsigned long id, const char* text);

// The socket syslog(3) writes to, "/dev/log"; tests name another.
void SetSyslogSocketForTests(const char* path);

// Where entries go; syslog unless a test installs its own (null restores).
typedef void (*EventSink)(int priority, const std::string& text);
void SetEventSinkForTests(EventSink sink);
