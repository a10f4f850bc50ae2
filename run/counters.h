// The two counters of the main window (controls 103 and 104) and their
// labels (113 and 114).
#pragma once

// Gives the counter's label its text: message plural, or message singular
// while the counter shows 1 and the message file holds that message (an
// older message file without it keeps the plural).
void SetCounterLabel(int counter, int label, unsigned plural, unsigned singular);
// The labels of a create run (messages 33 and 34, singular 160 and 161) or
// of a verify run (46 and 47, singular 162 and 163).
void SetRunCounterLabels(bool create);
// Shows value as decimal text in control, and its label in the matching
// number.
void ShowCounter(int control, unsigned long value);
