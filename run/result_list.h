// The result list of a verify run: its groups, and the Repair and Update
// operations on a selected line.
#pragma once

#include "engine/finding_groups.h"

// Start index of each group's first item line, 0 when the group is empty,
// by the group's place in kFindingGroups; and the six groups' starts by name.
extern int group_lb_index[FINDING_GROUP_COUNT];
extern int &repairable_lb_index, &non_repair_lb_index, &changed_sectors_lb_index, &deleted_lb_index,
    &hidden_lb_index, &new_lb_index;

// Appends a line to the list; answers its index.
int AddString(const char* text);
// Fills the list from the engine's finding lists, sets files_changed and
// logs every finding.
void BuildResultList();
// The list's selection changed: enables Repair and Update as the line allows.
void OnResultSelection();
// Button Repair: repairs the selected changed file or sector.
void OnRepair();
// Button Update: accepts the selected finding into the databases.
void OnUpdate();

void ResetResultListForTests();
