// The finding groups of a verify run in one table: the result list, both
// reports, the event logs and the JSON list read it, in its order. A new
// group is one line of kFindingGroups (with its finding list in the engine
// and its heading in the message file).
#pragma once

#include "engine/engine.h"

struct FindingGroup {
  SUMMARY_TYPE type;        // its finding list
  unsigned heading;         // the message that heads it
  unsigned long event_id;   // its event identifier; the low 16 bits are its code
  const char* json_name;    // its name in the JSON list
  const char* description;  // what the event log says its findings are
  bool always_listed;       // the result list shows it, with "none found", when empty
  UPDATE_TYPE accept;       // what accepting one of its findings records
};

const unsigned FINDING_GROUP_COUNT = 7;
// In the order the result list and the reports show the groups.
extern const FindingGroup kFindingGroups[FINDING_GROUP_COUNT];

// The group of a finding list, or of an event identifier; null for none.
const FindingGroup* FindingGroupOf(SUMMARY_TYPE type);
const FindingGroup* FindingGroupOfEvent(unsigned long id);
