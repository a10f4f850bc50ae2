// The texts the main window shows when a create run has finished.
#pragma once

// Progress 100 (only when complete: the run neither stopped nor failed),
// Close and Update captions, the end text; exit_pressed = 1 so
// that closing the window now ends the program.
void FinishCreateTexts(bool complete);
