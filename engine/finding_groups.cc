/*
 * Holds one constant row per finding group and two linear searches over it, by finding list and by
 * event identifier. Both answer a pointer into the table itself, so it stays good for the whole
 * run and must not be freed.
 */
#include "engine/finding_groups.h"

#include "msgfile/message_ids.h"

// The event identifiers do not ascend here (0x80001775 stands third), so they cannot serve as an
// index. A row beyond FINDING_GROUP_COUNT does not compile; a missing one leaves a zeroed row with
// null names.
const FindingGroup kFindingGroups[FINDING_GROUP_COUNT] = {
    {SUM_REPAIRABLE, kMsgRepairableFiles, 0x80001770UL, "changed_repairable", "changed file, can be repaired",
     true, UT_CHANGED},
    {SUM_NON_REPAIR, kMsgNonRepairableFiles, 0x80001771UL, "changed_not_repairable",
     "changed file, cannot be repaired", true, UT_CHANGED},
    {SUM_SECTORS, kMsgChangedSectors, 0x80001775UL, "changed_sector", "changed system sector", false,
     UT_SECTOR},
    {SUM_DELETED, kMsgDeletedFiles, 0x80001773UL, "deleted", "deleted file", false, UT_DELETED},
    {SUM_HIDDEN, kMsgHiddenFiles, 0x80001774UL, "hidden_companion", "hidden companion file", false,
     UT_HIDDEN},
    {SUM_NEW, kMsgNewFiles, 0x80001772UL, "new", "new file", false, UT_NEW},
    {SUM_ATTRIBUTES, kMsgChangedAttributes, 0x80001776UL, "changed_attributes", "changed attributes", false,
     UT_ATTRIBUTES},
};

const FindingGroup* FindingGroupOf(SUMMARY_TYPE type) {
  for (const FindingGroup& g : kFindingGroups)
    if (g.type == type) return &g;
  // SUM_PASSED_OVER, for one, has no row, so callers must be ready for null.
  return nullptr;
}

// The whole identifier is compared: 0x1770, the code alone, finds nothing.
const FindingGroup* FindingGroupOfEvent(unsigned long id) {
  for (const FindingGroup& g : kFindingGroups)
    if (g.event_id == id) return &g;
  return nullptr;
}
