// The event log of the terminal program: syslog(3), facility user, identity
// "sentrine". One entry per finding, its event identifier in the text and its
// severity bits chosen as the priority.
#pragma once

#include <string>

// The syslog priority for an event identifier: severity bits (the top two)
// 0 and 1 information, 2 warning, 3 error.
int EventPriority(unsigned long id);
// The entry's text: the identifier, what the finding is, and the item made
// safe (a name cannot forge further log lines or carry escape sequences).
std::string EventText(unsigned long id, const char* text);

// Writes one entry.
void WriteEvent(unsigned long id, const char* text);

// Where entries go; syslog unless a test installs its own (null restores).
typedef void (*EventSink)(int priority, const std::string& text);
void SetEventSinkForTests(EventSink sink);
