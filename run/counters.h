// The two counters of the main window (controls 103 and 104).
#pragma once

// Shows value as decimal text in control.
void ShowCounter(int control, unsigned long value);
