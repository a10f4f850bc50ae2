// What the main window's handlers do, for every front end: close requests,
// the buttons and the result list's selection.
#pragma once

// A close request. Answers 1 when the window is really to close now; while
// a run may still be going it only sets exit_pressed and answers 0.
int S2_OnClose();
// The window is going: ends the message loop with 0 and frees the verify
// handle and the message file.
void S2_OnDestroy();
// A command from control id with notification code.
void S2_OnCommand(int id, int code);
