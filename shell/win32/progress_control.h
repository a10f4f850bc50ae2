// The progress bar's window class "orvel_progress": a subclass of the
// system button class that paints a two-colour bar, its position a
// percentage kept in the window's extra bytes.
#pragma once

#include <windows.h>

// The standard progress-bar message numbers the control answers to.
const UINT PROGRESS_SET_RANGE = WM_USER + 1;  // accepted, no effect
const UINT PROGRESS_SET_POS = WM_USER + 2;    // low 16 bits of wParam
const UINT PROGRESS_SET_STEP = WM_USER + 4;   // accepted, no effect

// Registers the class; answers its identifier, 0 on failure.
ATOM ProgressCTRLInit(HINSTANCE instance);
LRESULT CALLBACK WndProcButton(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The "done" and "to do" brushes shared by every control of the class, made
// from the current caption colours; until they exist the control paints with
// the device context's default brush.
void ProgressBrushesCreate();
void ProgressBrushesDelete();

// Where the "done" part ends for position percent (truncating).
int ProgressSplit(int left, int right, unsigned percent);
