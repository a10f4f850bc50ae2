// A run that cannot take place for a reason naming a path: the message is
// shown as an error, and the run ends with code 1.
#pragma once

// Shows message (its one insertion the path) in an error box, marks the run
// as not done and asks to quit with code 1.
void RefuseRun(unsigned message, const char* path);
