// The progress bar of the main window (control 107) with its percentage
// text (control 115).
#pragma once

#include "support/memory.h"

class OrvelProgressBar : public MemoryBase {
 public:
  OrvelProgressBar();
  // Moves the bar; rewrites the text (message 75 with the percentage, then
  // "%") only when the percentage differs from the one shown last.
  void Update(unsigned short percent);

 private:
  unsigned short last_shown;
};
